// The host-authenticity check on its own, through the fake JNI environment: which hosts it
// accepts, and that every way of failing is a refusal that leaves the environment clean.
#include <functional>
#include <ostream>
#include <string>

#include "tests/service/service_fixture.h"

namespace tallyvane {
namespace {

using fakejni::FakeJvm;

struct HostCase {
  const char* name;
  std::function<void(FakeJvm&)> arrange;
  bool accepted;
  bool revealed = true;  // whether the table is revealed before the check runs
};
void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

// A complete host whose launcher command is command.
std::function<void(FakeJvm&)> named(std::string command) {
  return [command](FakeJvm& jvm) { jvm.addHost(command); };
}

class HostCheck : public ServiceTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostCheck, DecidesAndLeavesNoTrace) {
  FakeJvm jvm;
  GetParam().arrange(jvm);
  if (GetParam().revealed) {
    ASSERT_TRUE(revealStringTable());
  }

  jvm.pushFrame();  // the native call's frame
  ::testing::internal::CaptureStdout();  // the lookup's "8.x failed" lines are not the subject
  resolveHostUtils(jvm.env());
  ::testing::internal::GetCapturedStdout();
  const int refsBefore = jvm.liveLocalRefs();

  EXPECT_EQ(checkHostAuthenticity(jvm.env(), "p"), GetParam().accepted);

  EXPECT_EQ(jvm.liveLocalRefs(), refsBefore) << "the check left local references behind";
  expectCleanEnvironment(jvm);
  jvm.popFrame();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostCheck,
    ::testing::Values(
        // The value up to its first space must equal entry 5, 6 or 7 byte for byte.
        HostCase{"mainClass", named(acceptedHost), true},
        HostCase{"mainClassWithArguments", named(std::string(acceptedHost) + " a b"), true},
        HostCase{"entry7", named(acceptedByEntry7), true},
        HostCase{"prefixOfAccepted", named("tallyvane.unit.AcceptedHos"), false},
        HostCase{"acceptedIsPrefix", named(std::string(acceptedHost) + "X"), false},
        HostCase{"otherCase", named("tallyvane.unit.acceptedhost"), false},
        HostCase{"leadingSpace", named(std::string(" ") + acceptedHost), false},
        HostCase{"tabIsNoSeparator", named(std::string(acceptedHost) + "\targ"), false},
        HostCase{"jarLaunch", named("tallyvane-unit.jar"), false},
        // Entry 6 is empty and must not accept an empty name.
        HostCase{"emptyValue", named(""), false},
        HostCase{"emptyName", named(" x"), false},
        // Every failure on the way is a refusal.
        HostCase{"propertyUnset",
                 [](FakeJvm& jvm) {
                   jvm.addHost(acceptedHost);
                   jvm.setProperty("sun.java.command", std::nullopt);
                 },
                 false},
        HostCase{"lookupThrows",
                 [](FakeJvm& jvm) {
                   jvm.addHost(acceptedHost);
                   jvm.throwFromGetProperty = true;
                 },
                 false},
        HostCase{"noSystemClass",
                 [](FakeJvm& jvm) {
                   jvm.addUtilsClass();
                   jvm.setProperty("sun.java.command", acceptedHost);
                 },
                 false},
        HostCase{"noLookupMethod",
                 [](FakeJvm& jvm) {
                   jvm.addClass("java/lang/System");
                   jvm.addUtilsClass();
                   jvm.setProperty("sun.java.command", acceptedHost);
                 },
                 false},
        HostCase{"lookupWithOtherSignature",
                 [](FakeJvm& jvm) {
                   jvm.addStaticMethod("java/lang/System", "getProperty",
                                       "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
                   jvm.addUtilsClass();
                   jvm.setProperty("sun.java.command", acceptedHost);
                 },
                 false},
        HostCase{"noUtilsClass",
                 [](FakeJvm& jvm) {
                   jvm.addSystemClass();
                   jvm.setProperty("sun.java.command", acceptedHost);
                 },
                 false},
        HostCase{"utilsWithoutLog",
                 [](FakeJvm& jvm) {
                   jvm.addSystemClass();
                   jvm.addUtilsClass(/*withLog=*/false);
                   jvm.setProperty("sun.java.command", acceptedHost);
                 },
                 false},
        HostCase{"propertyNameNotMade",
                 [](FakeJvm& jvm) {
                   jvm.addHost(acceptedHost);
                   jvm.failNewStringUTFFrom = 1;
                 },
                 false},
        HostCase{"valueNotReadable",
                 [](FakeJvm& jvm) {
                   jvm.addHost(acceptedHost);
                   jvm.failGetStringUTFCharsFrom = 1;
                 },
                 false},
        HostCase{"tableNotRevealed", named(acceptedHost), false, /*revealed=*/false}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyvane
