// The host check's JNI layer (service/jni_call.h) through the fake JNI environment: a call
// answers null for every way of failing and leaves no exception pending, and what a scope holds
// (a local frame, a string's bytes) is given back when it ends.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "service/jni_call.h"
#include "tests/service/service_fixture.h"

namespace tallyvane {
namespace {

using fakejni::FakeJvm;

// ClassLoader.getSystemClassLoader() as the member table names it (the check texts revealed).
void addSystemLoaderClass(FakeJvm& jvm) { jvm.addClass(memberClass(Member::systemLoader)); }
// The body decides the outcome: answer gives an object, throwing raises an exception, and an empty
// body stands for a method that answers null. The member names come from the revealed check texts,
// so this may run only after Call::SetUp has revealed them.
void addSystemLoader(FakeJvm& jvm, fakejni::StaticMethodBody body) {
  addSystemLoaderClass(jvm);
  jvm.addStaticMethod(memberClass(Member::systemLoader), memberName(Member::systemLoader),
                      memberDescriptor(Member::systemLoader), std::move(body));
}

// JarFile.getJarEntry(String) of an object of a class of the test's own.
constexpr char jarClass[] = "test/Jar";
void addJarEntry(FakeJvm& jvm, fakejni::StaticMethodBody body) {
  jvm.addMethod(jarClass, memberName(Member::jarEntry), memberDescriptor(Member::jarEntry),
                std::move(body));
}
// Makes two local references of its own, the test/Jar object and the string "a", which is why the
// cases using it set referencesMade to 2.
jobject callJarEntry(FakeJvm& jvm) {
  return callObject(jvm.env(), jvm.newInstance(jarClass), Member::jarEntry, jvm.newString("a"));
}
jobject callSystemLoader(FakeJvm& jvm) { return callStatic(jvm.env(), Member::systemLoader); }

// A body that answers a new object, or throws.
jobject answer(FakeJvm& jvm, const std::vector<jobject>&) { return jvm.newInstance("test/Answer"); }
// Returns null with the exception still pending, as a Java method that threw does, so clearing it
// is left to the call under test.
jobject throwing(FakeJvm& jvm, const std::vector<jobject>&) {
  jvm.throwNew("java/lang/SecurityException");
  return nullptr;
}

// One outcome of a call: arrange decides what the fake JVM knows, call makes the call, and answers
// says whether a non-null result is expected.
struct CallCase {
  const char* name;
  std::function<void(FakeJvm&)> arrange;
  std::function<jobject(FakeJvm&)> call;
  bool answers;
  int referencesMade = 0;  // by call itself, for the method's object and argument
};
void PrintTo(const CallCase& c, std::ostream* out) { *out << c.name; }

// The check's texts revealed, as the member table needs them.
class RevealedTexts : public ServiceTest {
 protected:
  // The state is reset before the texts are revealed, and a failed reveal ends the test here,
  // before arrange asks for a member name.
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_TRUE(revealCheckTexts());
  }
  // resetServiceState does not wipe the check texts, so they are wiped here, or they would stay
  // revealed for the next test.
  void TearDown() override {
    wipeCheckTexts();
    ServiceTest::TearDown();
  }
};

class Call : public RevealedTexts, public ::testing::WithParamInterface<CallCase> {};

TEST_P(Call, AnswersNullForEveryFailureAndLeavesNothingPending) {
  FakeJvm jvm;
  GetParam().arrange(jvm);
  jvm.pushFrame();

  jobject result = GetParam().call(jvm);

  EXPECT_EQ(result != nullptr, GetParam().answers);
  expectCleanEnvironment(jvm);
  // The result is the one reference a call may add. The case "answers" must end with 2 + 1 = 3,
  // "throws" with 2 + 0 = 2 and "staticAnswers" with 0 + 1 = 1; a higher count means a class
  // looked up on the way was not given back.
  EXPECT_EQ(jvm.liveLocalRefs(), GetParam().referencesMade + (result != nullptr ? 1 : 0))
      << "a class reference the call made was left behind";
  jvm.popFrame();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Call,
    ::testing::Values(
        CallCase{"staticAnswers", [](FakeJvm& jvm) { addSystemLoader(jvm, answer); },
                 callSystemLoader, true},
        CallCase{"staticAnswersNull", [](FakeJvm& jvm) { addSystemLoader(jvm, {}); },
                 callSystemLoader, false},
        CallCase{"staticThrows", [](FakeJvm& jvm) { addSystemLoader(jvm, throwing); },
                 callSystemLoader, false},
        CallCase{"staticNoSuchMethod", addSystemLoaderClass, callSystemLoader, false},
        CallCase{"staticNoSuchClass", [](FakeJvm&) {}, callSystemLoader, false},
        CallCase{"answers",
                 [](FakeJvm& jvm) {
                   // Answering only for "a" shows that the argument reached the method: if it were
                   // lost or changed, the result would be null and the case would fail.
                   addJarEntry(jvm, [](FakeJvm& j, const std::vector<jobject>& arguments) {
                     // the object called on, then the argument
                     return j.stringText(arguments.at(1)) == "a" ? answer(j, arguments) : nullptr;
                   });
                 },
                 callJarEntry, true, 2},
        CallCase{"throws", [](FakeJvm& jvm) { addJarEntry(jvm, throwing); }, callJarEntry, false, 2},
        CallCase{"noSuchMethod", [](FakeJvm& jvm) { jvm.addClass(jarClass); }, callJarEntry, false,
                 2},
        CallCase{"nullObject", [](FakeJvm&) {},
                 [](FakeJvm& jvm) { return callObject(jvm.env(), nullptr, Member::jarEntry); },
                 false}),
    [](const ::testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

// called and calledStatic, for a method whose null answer means something: a null answer is told
// apart from every way of failing, and a static call's failure hands over what it threw.
struct TellCase {
  const char* name;
  std::function<void(FakeJvm&)> arrange;
  bool isStatic;
  bool called;
  bool answers;  // a non-null result
  bool cause;    // an exception handed over (calledStatic)
};
void PrintTo(const TellCase& c, std::ostream* out) { *out << c.name; }

constexpr char optionsClass[] = "jdk/internal/misc/VM";

class Tell : public RevealedTexts, public ::testing::WithParamInterface<TellCase> {};

TEST_P(Tell, NullAnswerIsToldFromFailure) {
  FakeJvm jvm;
  GetParam().arrange(jvm);
  jvm.pushFrame();
  const int before = jvm.liveLocalRefs();

  jobject result = jvm.newInstance("test/Stale");  // overwritten either way
  jthrowable cause = nullptr;
  const bool called =
      GetParam().isStatic
          ? calledStatic(jvm.env(), optionsClass, Member::runtimeArguments, result, cause)
          : tallyvane::called(jvm.env(), jvm.newInstance(jarClass),
                              methodOf(jvm.env(), jvm.newInstance(jarClass), Member::jarEntry),
                              jvm.newString("a"), result);

  EXPECT_EQ(called, GetParam().called);
  EXPECT_EQ(result != nullptr, GetParam().answers);
  EXPECT_EQ(cause != nullptr, GetParam().cause);
  expectCleanEnvironment(jvm);
  if (cause != nullptr) deleteLocal(jvm.env(), cause);
  if (result != nullptr) deleteLocal(jvm.env(), result);
  const int argumentsMade = GetParam().isStatic ? 1 : 4;  // the stale result, then objects passed
  EXPECT_EQ(jvm.liveLocalRefs(), before + argumentsMade) << "a reference the call made was left behind";
  expectCleanEnvironment(jvm);
  jvm.popFrame();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tell,
    ::testing::Values(
        TellCase{"answersNull", [](FakeJvm& jvm) { addJarEntry(jvm, {}); }, false, true, false, false},
        TellCase{"answers", [](FakeJvm& jvm) { addJarEntry(jvm, answer); }, false, true, true, false},
        TellCase{"throws", [](FakeJvm& jvm) { addJarEntry(jvm, throwing); }, false, false, false,
                 false},
        TellCase{"noSuchMethod", [](FakeJvm& jvm) { jvm.addClass(jarClass); }, false, false, false,
                 false},
        TellCase{"staticAnswersNull",
                 [](FakeJvm& jvm) {
                   jvm.addRuntimeArgumentsLookup();
                   jvm.runtimeArguments.reset();
                 },
                 true, true, false, false},
        TellCase{"staticAnswers",
                 [](FakeJvm& jvm) {
                   jvm.addRuntimeArgumentsLookup();
                   jvm.runtimeArguments = std::vector<std::string>{"-Xmx64m"};
                 },
                 true, true, true, false},
        TellCase{"staticThrows",
                 [](FakeJvm& jvm) {
                   jvm.addRuntimeArgumentsLookup();
                   jvm.throwFromGetRuntimeArguments = true;
                 },
                 true, false, false, true},
        TellCase{"staticNoSuchMethod", [](FakeJvm& jvm) { jvm.addClass(optionsClass); }, true, false,
                 false, true},
        TellCase{"staticNoSuchClass", [](FakeJvm&) {}, true, false, false, true}),
    [](const ::testing::TestParamInfo<TellCase>& info) { return std::string(info.param.name); });

// These tests name no Member, so they run without the check texts revealed.
class JniCall : public ServiceTest {
 protected:
  FakeJvm jvm;
};

TEST_F(JniCall, ByteElementsAreGivenBackUnchangedWhenTheScopeEnds) {
  jobject array = jvm.newByteArray(std::string("\x00\x9f\x01", 3));
  {
    const ByteElements bytes(jvm.env(), array);
    ASSERT_NE(bytes.bytes(), nullptr);
    EXPECT_EQ(bytes.length(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.bytes()), 3), std::string("\x00\x9f\x01", 3));
    EXPECT_EQ(jvm.unreleasedByteElements(), 1);
  }
  EXPECT_EQ(jvm.unreleasedByteElements(), 0);
  expectCleanEnvironment(jvm);  // released with JNI_ABORT: the check only reads them

  {
    const ByteElements none(jvm.env(), nullptr);
    EXPECT_EQ(none.bytes(), nullptr);
    EXPECT_EQ(none.length(), 0);
  }
  EXPECT_EQ(jvm.calls("GetByteArrayElements"), 1) << "a null array is not asked for its bytes";

  jvm.failGetByteArrayElementsFrom = 2;
  {
    const ByteElements refused(jvm.env(), array);
    EXPECT_EQ(refused.bytes(), nullptr);
  }
  EXPECT_EQ(jvm.calls("ReleaseByteArrayElements"), 1) << "bytes never given are not released";
  expectCleanEnvironment(jvm);
}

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

  // The first scope made call 1 and the null string made none, so the next request is call 2 and
  // is the one that fails.
  jvm.failGetStringUTFCharsFrom = 2;
  {
    const UtfChars refused(jvm.env(), text);
    EXPECT_EQ(refused.text(), nullptr);
  }
  EXPECT_EQ(jvm.calls("ReleaseStringUTFChars"), 1) << "bytes never given are not released";
  expectCleanEnvironment(jvm);
}

TEST_F(JniCall, LocalFrameDropsItsReferencesAndHandsOnTheOneClosedWith) {
  // An outer frame, so that the reference handed on by close has a live frame to belong to once
  // the inner one is popped.
  jvm.pushFrame();
  jobject kept = nullptr;
  jobject dropped = nullptr;
  {
    LocalFrame frame(jvm.env());
    ASSERT_TRUE(frame.open());
    dropped = jvm.newString("dropped");
    // The string is made while the inner frame is still open, so it survives only because close
    // hands it to the outer frame; from here on the returned reference must be used.
    kept = frame.close(jvm.newString("kept"));
    EXPECT_FALSE(frame.open());
  }
  {
    // This frame is never closed by hand, so its destructor has to do the pop.
    const LocalFrame frame(jvm.env());
    dropped = jvm.newString("dropped");
  }
  EXPECT_EQ(jvm.calls("PushLocalFrame"), 2);
  EXPECT_EQ(jvm.calls("PopLocalFrame"), 2) << "a closed frame is popped once";
  EXPECT_EQ(jvm.stringText(kept), std::optional<std::string>("kept"));
  EXPECT_EQ(jvm.stringText(dropped), std::nullopt) << "a reference made in the frame outlived it";
  // Only kept is left. The count also covers the first "dropped" string, whose variable the second
  // block has overwritten.
  EXPECT_EQ(jvm.liveLocalRefs(), 1);
  expectCleanEnvironment(jvm);
  jvm.popFrame();
}

}  // namespace
}  // namespace tallyvane
