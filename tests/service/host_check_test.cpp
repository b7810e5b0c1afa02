// The host-authenticity check on its own, through the fake JNI environment: which hosts it
// accepts, and that every way of failing is a refusal that leaves the environment clean.
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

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

constexpr char propertyLookup[] = "(Ljava/lang/String;)Ljava/lang/String;";

// A complete host whose launcher command is command.
std::function<void(FakeJvm&)> named(std::string command) {
  return [command](FakeJvm& jvm) { jvm.addHost(command); };
}

// The accepted host, started with these runtime arguments.
std::function<void(FakeJvm&)> withOptions(std::vector<std::string> arguments) {
  return [arguments](FakeJvm& jvm) {
    jvm.addHost(acceptedHost);
    jvm.runtimeArguments = arguments;
  };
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

class RefusedOptions : public ServiceTest {
 protected:
  // Whether the accepted host, started with arguments, passes the check; the environment is left
  // clean either way.
  static bool acceptedWithOptions(const std::vector<std::string>& arguments);
};

bool RefusedOptions::acceptedWithOptions(const std::vector<std::string>& arguments) {
  FakeJvm jvm;
  withOptions(arguments)(jvm);
  EXPECT_TRUE(revealStringTable());
  jvm.pushFrame();
  ::testing::internal::CaptureStdout();
  resolveHostUtils(jvm.env());
  ::testing::internal::GetCapturedStdout();
  const bool accepted = checkHostAuthenticity(jvm.env(), "p");
  expectCleanEnvironment(jvm);
  jvm.popFrame();
  resetServiceState();
  return accepted;
}

// Every member of the list of refused options (store/check_texts.h) is refused, as the command
// line gives it and, for a -XX: option, as a -XX:Flags= file's line; the same host with an
// ordinary option passes, so a refusal here is the option's.
TEST_F(RefusedOptions, EveryListedOptionIsRefused) {
  ASSERT_TRUE(acceptedWithOptions({"-Xmx64m"}));
  constexpr const char* refused[] = {
#define TALLYVANE_TEST_REFUSED_TEXT(name, text) text,
      TALLYVANE_REFUSED_OPTIONS(TALLYVANE_TEST_REFUSED_TEXT)
#undef TALLYVANE_TEST_REFUSED_TEXT
  };
  static_assert(std::size(refused) == std::size(refusedOptions));
  const std::string flagPrefix = "-XX:";
  for (const std::string option : refused) {
    SCOPED_TRACE(option);
    EXPECT_FALSE(acceptedWithOptions({"-Xmx64m", option + "x"}));
    if (option.starts_with(flagPrefix)) {
      EXPECT_FALSE(acceptedWithOptions({option.substr(flagPrefix.size()) + "x"}))
          << "refused as a flags file's line";
    }
  }
}

// What sun.java.command holds: the main class, "module/main.Class" for `java -m module/main.Class`,
// the module alone for `java -m module`, or the jar path as typed for `java -jar`, each followed
// by a space and the arguments when there are any.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostCheck,
    ::testing::Values(
        // A main class (or a bare module): the first word must equal entry 5 byte for byte.
        HostCase{"mainClass", named(acceptedHost), true},
        HostCase{"mainClassWithArguments", named(std::string(acceptedHost) + " a b"), true},
        HostCase{"prefixOfAccepted", named("tallyvane.unit.AcceptedHos"), false},
        HostCase{"acceptedIsPrefix", named(std::string(acceptedHost) + "X"), false},
        HostCase{"otherCase", named("tallyvane.unit.acceptedhost"), false},
        HostCase{"leadingSpace", named(std::string(" ") + acceptedHost), false},
        HostCase{"tabIsNoSeparator", named(std::string(acceptedHost) + "\targ"), false},
        HostCase{"otherJar", named("tallyvane-unit.jar"), false},
        HostCase{"mainClassAsJar", named(std::string(acceptedHost) + ".jar"), false},
        // A module launch is accepted by its main class.
        HostCase{"moduleMainClass", named(std::string("com.acme.app/") + acceptedHost), true},
        HostCase{"moduleMainClassWithArguments",
                 named(std::string("com.acme.app/") + acceptedHost + " a/b"), true},
        HostCase{"moduleNamedLikeTheEntry", named(std::string(acceptedHost) + "/other.Main"), false},
        HostCase{"moduleOtherMainClass", named(std::string("m/") + acceptedHost + "X"), false},
        HostCase{"moduleWithoutName", named(std::string("/") + acceptedHost), false},
        HostCase{"pathToMainClass", named(std::string("a/b/") + acceptedHost), false},
        HostCase{"backslashIsNoModule", named(std::string("m\\") + acceptedHost), false},
        HostCase{"bareOtherModule", named("com.acme.app a"), false},
        // A jar entry (entry 7) accepts the jar by its file name, typed by any path.
        HostCase{"jarInItsFolder", named(acceptedJar), true},
        HostCase{"jarWithArguments", named(std::string(acceptedJar) + " --flag x"), true},
        HostCase{"jarDotSlash", named(std::string("./") + acceptedJar), true},
        HostCase{"jarParentFolder", named(std::string("../") + acceptedJar), true},
        HostCase{"jarRelativeFolder", named(std::string("lib/") + acceptedJar + " a"), true},
        HostCase{"jarAbsolute", named(std::string("/opt/acme/") + acceptedJar), true},
        HostCase{"jarFolderWithSpaces", named(std::string("/home/a b/My Apps/") + acceptedJar), true},
        HostCase{"jarWindowsPath",
                 named(std::string("C:\\Program Files\\Acme\\") + acceptedJar + " arg"), true},
        HostCase{"jarWindowsDot", named(std::string(".\\") + acceptedJar), true},
        HostCase{"jarMixedSeparators", named(std::string("C:/Acme files\\") + acceptedJar), true},
        HostCase{"jarFolderLikeAJar", named(std::string("/opt/x.jar.d/") + acceptedJar), true},
        HostCase{"jarArgumentIsAJar", named(std::string(acceptedJar) + " other.jar"), true},
        HostCase{"jarNameWithPrefix", named(std::string("x") + acceptedJar), false},
        HostCase{"jarNameWithPrefixInFolder", named(std::string("/opt/x") + acceptedJar), false},
        HostCase{"jarNameWithSuffix", named(std::string(acceptedJar) + ".bak"), false},
        HostCase{"jarNameWithSuffixAndArguments", named(std::string(acceptedJar) + ".bak a"), false},
        HostCase{"jarOtherCase", named("my unit app.jar"), false},
        HostCase{"jarWithoutExtension", named("My Unit App"), false},
        HostCase{"jarNameAsArgument", named(std::string("other.jar ") + acceptedJar), false},
        HostCase{"jarPathAsArgument", named(std::string("other.jar /opt/") + acceptedJar), false},
        HostCase{"jarNameAsFolder", named(std::string("/opt/") + acceptedJar + "/other.jar"), false},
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
        // A JDK without the saved-property lookup: refused, though System.getProperty would
        // have answered.
        HostCase{"noLookupClass",
                 [](FakeJvm& jvm) {
                   jvm.addStaticMethod("java/lang/System", "getProperty", propertyLookup);
                   jvm.addUtilsClass();
                   jvm.setProperty("sun.java.command", acceptedHost);
                 },
                 false},
        HostCase{"noLookupMethod",
                 [](FakeJvm& jvm) {
                   jvm.addStaticMethod("java/lang/System", "getProperty", propertyLookup);
                   jvm.addClass("jdk/internal/misc/VM");
                   jvm.addUtilsClass();
                   jvm.setProperty("sun.java.command", acceptedHost);
                 },
                 false},
        HostCase{"lookupWithOtherSignature",
                 [](FakeJvm& jvm) {
                   jvm.addStaticMethod("jdk/internal/misc/VM", "getSavedProperty",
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
        HostCase{"tableNotRevealed", named(acceptedHost), false, /*revealed=*/false},
        // A lookup that answers with something other than a String (a Boolean, as
        // getBoolean would) is refused before anything reads it as a String.
        HostCase{"lookupReturnsNoString",
                 [](FakeJvm& jvm) {
                   jvm.addStaticMethod("jdk/internal/misc/VM", "getSavedProperty", propertyLookup,
                                       [](FakeJvm& jvm, const std::vector<jobject>&) {
                                         return jvm.newInstance("java/lang/Boolean");
                                       });
                   jvm.addRuntimeArgumentsLookup();
                   jvm.addUtilsClass();
                 },
                 false},
        // The JVM's options: ordinary ones pass, any that lets other code in is refused, and a
        // JVM that cannot say which it was started with is refused too.
        HostCase{"ordinaryOptions", withOptions({"-Xmx64m", "-Dtallyvane.x=-javaagent:a.jar",
                                                 "--add-opens=java.base/java.lang=ALL-UNNAMED",
                                                 "-Xcheck:jni", "-Xverify:remote"}),
                 true},
        HostCase{"noOptionsAnswersNull",
                 [](FakeJvm& jvm) {
                   jvm.addHost(acceptedHost);
                   jvm.runtimeArguments.reset();
                 },
                 true},
        HostCase{"noOptionsAnswersEmptyArray", withOptions({}), true},
        HostCase{"runtimeArgumentsThrows",
                 [](FakeJvm& jvm) {
                   jvm.addHost(acceptedHost);
                   jvm.throwFromGetRuntimeArguments = true;
                 },
                 false},
        HostCase{"javaagent", withOptions({"-Xmx64m", "-javaagent:/tmp/agent.jar=x"}), false},
        HostCase{"agentlib", withOptions({"-agentlib:jdwp=transport=dt_socket,suspend=n"}), false},
        HostCase{"agentpath", withOptions({"-agentpath:/tmp/libagent.so"}), false},
        HostCase{"xrun", withOptions({"-Xrunjdwp:transport=dt_socket"}), false},
        HostCase{"xdebug", withOptions({"-Xdebug"}), false},
        HostCase{"patchModule", withOptions({"--patch-module=java.base=/tmp/patch"}), false},
        HostCase{"bootClassPathAppend", withOptions({"-Xbootclasspath/a:/tmp/x.jar"}), false},
        HostCase{"systemClassLoader", withOptions({"-Djava.system.class.loader=a.Loader"}), false},
        HostCase{"verifyNone", withOptions({"-Xverify:none"}), false},
        HostCase{"noverify", withOptions({"-noverify"}), false},
        HostCase{"remoteVerificationOff", withOptions({"-XX:-BytecodeVerificationRemote"}), false},
        HostCase{"noRuntimeArgumentsLookup",
                 [](FakeJvm& jvm) {
                   jvm.addStaticMethod("jdk/internal/misc/VM", "getSavedProperty", propertyLookup,
                                       [](FakeJvm& jvm, const std::vector<jobject>&) -> jobject {
                                         return jvm.newString(acceptedHost);
                                       });
                   jvm.addUtilsClass();
                 },
                 false}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyvane
