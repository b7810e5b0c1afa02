// The host check's JNI layer (service/jni_call.h) through the fake JNI environment: a call
// answers null for every way of failing and leaves no exception pending, and what a scope holds
// (a local frame, a string's bytes) is given back when it ends.
#include <functional>
#include <ostream>

#include "service/jni_call.h"
#include "tests/service/service_fixture.h"

namespace tallyvane {
namespace {

using fakejni::FakeJvm;

// ClassLoader.getSystemClassLoader() as the member table names it (the check texts revealed).
void addSystemLoaderClass(FakeJvm& jvm) { jvm.addClass(memberClass(Member::systemLoader)); }
void addSystemLoader(FakeJvm& jvm, fakejni::StaticMethodBody body) {
  addSystemLoaderClass(jvm);
  jvm.addStaticMethod(memberClass(Member::systemLoader), memberName(Member::systemLoader),
                      memberDescriptor(Member::systemLoader), std::move(body));
}

struct CallCase {
  const char* name;
  std::function<void(FakeJvm&)> arrange;
  bool answers;
};
void PrintTo(const CallCase& c, std::ostream* out) { *out << c.name; }

class StaticCall : public ServiceTest, public ::testing::WithParamInterface<CallCase> {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_TRUE(revealCheckTexts());
  }
  void TearDown() override {
    wipeCheckTexts();
    ServiceTest::TearDown();
  }
};

TEST_P(StaticCall, AnswersNullForEveryFailureAndLeavesNothingPending) {
  FakeJvm jvm;
  GetParam().arrange(jvm);
  jvm.pushFrame();
  const int refsBefore = jvm.liveLocalRefs();

  jobject loader = callStatic(jvm.env(), Member::systemLoader);

  EXPECT_EQ(loader != nullptr, GetParam().answers);
  jvm.env()->DeleteLocalRef(loader);
  EXPECT_EQ(jvm.liveLocalRefs(), refsBefore) << "the class reference was left behind";
  expectCleanEnvironment(jvm);
  jvm.popFrame();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaticCall,
    ::testing::Values(
        CallCase{"answers",
                 [](FakeJvm& jvm) {
                   addSystemLoader(jvm, [](FakeJvm& j, const std::vector<jobject>&) {
                     return j.newInstance(memberClass(Member::systemLoader));
                   });
                 },
                 true},
        CallCase{"answersNull", [](FakeJvm& jvm) { addSystemLoader(jvm, {}); }, false},
        CallCase{"throws",
                 [](FakeJvm& jvm) {
                   addSystemLoader(jvm, [](FakeJvm& j, const std::vector<jobject>&) {
                     j.throwNew("java/lang/SecurityException");
                     return jobject{};
                   });
                 },
                 false},
        CallCase{"noSuchMethod", addSystemLoaderClass, false},
        CallCase{"noSuchClass", [](FakeJvm&) {}, false}),
    [](const ::testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

class JniCall : public ServiceTest {
 protected:
  FakeJvm jvm;
};

TEST_F(JniCall, NewStringOutOfMemoryAnswersNullWithNothingPending) {
  jvm.failNewStringUTFFrom = 1;
  EXPECT_EQ(newString(jvm.env(), "x"), nullptr);
  expectCleanEnvironment(jvm);
}

TEST_F(JniCall, UtfCharsAreReleasedWhenTheScopeEnds) {
  jstring text = jvm.newString("abc");
  {
    const UtfChars chars(jvm.env(), text);
    ASSERT_NE(chars.text(), nullptr);
    EXPECT_STREQ(chars.text(), "abc");
    EXPECT_EQ(jvm.unreleasedUtfChars(), 1);
  }
  expectCleanEnvironment(jvm);

  {
    const UtfChars none(jvm.env(), nullptr);
    EXPECT_EQ(none.text(), nullptr);
  }
  EXPECT_EQ(jvm.calls("GetStringUTFChars"), 1) << "a null string is not asked for its bytes";

  jvm.failGetStringUTFCharsFrom = 2;
  {
    const UtfChars refused(jvm.env(), text);
    EXPECT_EQ(refused.text(), nullptr);
  }
  EXPECT_EQ(jvm.calls("ReleaseStringUTFChars"), 1) << "bytes never given are not released";
  expectCleanEnvironment(jvm);
}

TEST_F(JniCall, LocalFrameDropsItsReferencesAndHandsOnTheOneClosedWith) {
  jvm.pushFrame();
  jobject kept = nullptr;
  jobject dropped = nullptr;
  {
    LocalFrame frame(jvm.env());
    ASSERT_TRUE(frame.open());
    dropped = jvm.newString("dropped");
    kept = frame.close(jvm.newString("kept"));
    EXPECT_FALSE(frame.open());
  }
  {
    const LocalFrame frame(jvm.env());
    dropped = jvm.newString("dropped");
  }
  EXPECT_EQ(jvm.calls("PushLocalFrame"), 2);
  EXPECT_EQ(jvm.calls("PopLocalFrame"), 2) << "a closed frame is popped once";
  EXPECT_EQ(jvm.stringText(kept), std::optional<std::string>("kept"));
  EXPECT_EQ(jvm.stringText(dropped), std::nullopt) << "a reference made in the frame outlived it";
  EXPECT_EQ(jvm.liveLocalRefs(), 1);
  expectCleanEnvironment(jvm);
  jvm.popFrame();
}

}  // namespace
}  // namespace tallyvane
