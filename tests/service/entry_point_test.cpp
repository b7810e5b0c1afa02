// The JNI entry point driven through the fake JNI environment: the request flow, the paths a
// real JVM will not take on demand (GetStringUTFChars and NewStringUTF failing), and the
// host-class lookup.
#include <optional>
#include <string>

#include "tests/service/service_fixture.h"

namespace tallyvane {
namespace {

using fakejni::callService;
using fakejni::FakeJvm;
using fakejni::ServiceCall;

class EntryPoint : public ServiceTest {
 protected:
  FakeJvm jvm;

  int propertyLookups() const { return jvm.callsOf("jdk/internal/misc/VM", "getSavedProperty"); }
};

TEST_F(EntryPoint, AnswersTheRequestsOfAnAcceptedHost) {
  jvm.addHost(std::string(acceptedHost) + " --some argument");
  const struct {
    const char* request;
    std::string response;
  } cases[] = {
      {"p", unitSecret},           {"pXYZ", unitSecret},        {"P", echoOf("P")},
      {"", echoOf("")},            {"hello", echoOf("hello")},
  };
  for (const auto& c : cases) {
    const ServiceCall call = callService(jvm, c.request);
    EXPECT_EQ(call.response, std::optional<std::string>(c.response)) << "request " << c.request;
    // Only util/Utils, which the JVM frees at return, is left of the call's local references.
    EXPECT_EQ(call.localRefsLeft, 1) << "request " << c.request;
  }
  expectCleanEnvironment(jvm);
  EXPECT_EQ(jvm.newStringsWithMalformedUtf8(), 0);
}

TEST_F(EntryPoint, RevealsTheTableInTheFirstCallOnly) {
  jvm.addHost(acceptedHost);
  ASSERT_EQ(stringTable[0].plaintext, nullptr);
  callService(jvm, "hello");
  const std::uint8_t* revealed = stringTable[0].plaintext;
  ASSERT_NE(revealed, nullptr);
  callService(jvm, "p");
  callService(jvm, "hello");
  EXPECT_EQ(stringTable[0].plaintext, revealed);
}

// A request that fits the response whole is read straight into it; a longer one is read as a
// whole first and cut. Both answer the same, on either side of the line between them.
TEST_F(EntryPoint, EchoesARequestReadStraightIntoTheResponseAsOneReadAndCut) {
  jvm.addHost(acceptedHost);
  const std::string euro = "\xE2\x82\xAC";
  auto repeat = [](const std::string& part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
  };
  constexpr std::size_t straight = echoRoom / 3;  // units read straight into the response
  const struct {
    std::string request;
    std::string echoed;
    bool readWhole;  // through GetStringUTFChars, not straight into the response
  } cases[] = {
      {"hello", "hello", false},
      {"a" + euro + "\xC0\x80" + "z", "a" + euro + "\xC0\x80" + "z", false},
      {repeat(euro, straight), repeat(euro, straight), false},
      {repeat("a", straight + 1), repeat("a", straight + 1), true},
      {repeat(euro, straight + 1), repeat(euro, straight), true},
      {repeat("ab", echoRoom), repeat("ab", echoRoom / 2), true},
  };
  for (const auto& c : cases) {
    const int straightReads = jvm.calls("GetStringUTFRegion");
    const ServiceCall call = callService(jvm, c.request);
    EXPECT_EQ(call.response, std::optional<std::string>(echoOf(c.echoed)))
        << c.request.size() << " bytes";
    EXPECT_EQ(jvm.calls("GetStringUTFRegion") - straightReads, c.readWhole ? 0 : 1)
        << c.request.size() << " bytes";
  }
  // A request read into the response is not left there as the answer to a refused host.
  hostCheckPassed = 0;
  jvm.setProperty("sun.java.command", "some.other.Main");
  EXPECT_EQ(callService(jvm, "hello").response, std::optional<std::string>(refusal));
  expectCleanEnvironment(jvm);
}

TEST_F(EntryPoint, UnreadableRequestLeavesEverythingAsItWas) {
  jvm.addHost(acceptedHost);
  jvm.failGetStringUTFCharsFrom = 1;
  std::memset(responseBuffer, '#', sizeof responseBuffer);

  // Only a request too long to read straight into the response is copied by the JVM.
  const ServiceCall call = callService(jvm, "p" + std::string(echoRoom, 'x'));

  EXPECT_EQ(call.response, std::nullopt);
  EXPECT_EQ(stringTable[0].plaintext, nullptr) << "the table was revealed";
  EXPECT_EQ(propertyLookups(), 0) << "the host check ran";
  for (char byte : responseBuffer) ASSERT_EQ(byte, '#') << "responseBuffer was written";
  EXPECT_EQ(hostCheckPassed, 0);
  expectCleanEnvironment(jvm);
}

TEST_F(EntryPoint, NullRequestReturnsNullWithoutReadingIt) {
  jvm.addHost(acceptedHost);
  const ServiceCall call = callService(jvm, std::nullopt);
  EXPECT_EQ(call.response, std::nullopt);
  EXPECT_EQ(jvm.calls("GetStringUTFChars"), 0);
  EXPECT_EQ(stringTable[0].plaintext, nullptr);
  expectCleanEnvironment(jvm);
}

TEST_F(EntryPoint, ResponseThatCannotBeMadeGivesNullAndNoPendingException) {
  jvm.addHost(acceptedHost);
  // The host check makes two strings (the names of the debug switch and of the property); the
  // third is the response.
  jvm.failNewStringUTFFrom = 3;
  const ServiceCall call = callService(jvm, "p");
  EXPECT_EQ(call.response, std::nullopt);
  EXPECT_EQ(hostCheckPassed, 1);
  expectCleanEnvironment(jvm);

  // Once memory is back, the next call is answered normally.
  jvm.failNewStringUTFFrom = 0;
  EXPECT_EQ(callService(jvm, "p").response, std::optional<std::string>(unitSecret));
}

TEST_F(EntryPoint, RefusedHostGetsCallFailureForEveryRequestAndNoSecretIsDeciphered) {
  jvm.addHost("some.other.Main");
  for (const char* request : {"p", "pXYZ", "hello", ""}) {
    EXPECT_EQ(callService(jvm, request).response, std::optional<std::string>(refusal))
        << "request " << request;
  }
  for (int i = firstCheckEntry; i < stringTableEntryCount; ++i) {
    EXPECT_NE(stringTable[i].plaintext, nullptr) << "entry " << i << " was not revealed";
  }
  EXPECT_EQ(stringTable[0].plaintext, nullptr) << "the secret was deciphered for a refused host";
  EXPECT_EQ(hostCheckPassed, 0);
  EXPECT_EQ(propertyLookups(), 8)
      << "a refused host is checked on every call (its debug switch and its host name)";
  expectCleanEnvironment(jvm);
}

TEST_F(EntryPoint, CheckRunsUntilItPassesAndNeverAgain) {
  jvm.addHost("some.other.Main");
  EXPECT_EQ(callService(jvm, "p").response, std::optional<std::string>(refusal));

  jvm.setProperty("sun.java.command", acceptedHost);
  EXPECT_EQ(callService(jvm, "p").response, std::optional<std::string>(unitSecret));
  const int lookups = propertyLookups();

  jvm.setProperty("sun.java.command", "some.other.Main");
  EXPECT_EQ(callService(jvm, "p").response, std::optional<std::string>(unitSecret));
  EXPECT_EQ(callService(jvm, "hello").response, std::optional<std::string>(echoOf("hello")));
  EXPECT_EQ(propertyLookups(), lookups);
  expectCleanEnvironment(jvm);
}

TEST_F(EntryPoint, MissingUtilsClassIsReportedAndRefused) {
  jvm.addSystemClass();
  jvm.setProperty("sun.java.command", acceptedHost);
  ::testing::internal::CaptureStdout();
  const ServiceCall first = callService(jvm, "p");
  const ServiceCall second = callService(jvm, "hello");
  const std::string output = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(output, "8.1 failed\n8.1 failed\n");
  EXPECT_EQ(first.response, std::optional<std::string>(refusal));
  EXPECT_EQ(second.response, std::optional<std::string>(refusal));
  EXPECT_EQ(first.localRefsLeft, 0);
  EXPECT_EQ(hostUtilsClass, nullptr);
  expectCleanEnvironment(jvm);
}

TEST_F(EntryPoint, UtilsClassWithoutLogIsReportedAndRefused) {
  jvm.addSystemClass();
  jvm.addUtilsClass(/*withLog=*/false);
  jvm.setProperty("sun.java.command", acceptedHost);
  ::testing::internal::CaptureStdout();
  const ServiceCall call = callService(jvm, "p");
  const std::string output = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(output, "8.2 failed\n");
  EXPECT_EQ(call.response, std::optional<std::string>(refusal));
  EXPECT_EQ(call.localRefsLeft, 0) << "the class reference was dropped but not deleted";
  EXPECT_EQ(hostUtilsClass, nullptr);
  expectCleanEnvironment(jvm);
}

TEST_F(EntryPoint, PassedCheckOutlivesALaterMissingLogMethod) {
  // The lookup runs and reports on every call, but a check that has passed is not run again.
  jvm.addHost(acceptedHost);
  ASSERT_EQ(callService(jvm, "p").response, std::optional<std::string>(unitSecret));

  FakeJvm laterJvm;  // the same process, a host whose util/Utils has no log
  laterJvm.addSystemClass();
  laterJvm.addUtilsClass(/*withLog=*/false);
  ::testing::internal::CaptureStdout();
  const ServiceCall call = callService(laterJvm, "p");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "8.2 failed\n");
  EXPECT_EQ(call.response, std::optional<std::string>(unitSecret));
  expectCleanEnvironment(laterJvm);
}

TEST_F(EntryPoint, FindsTheHostClassAfreshInEveryCall) {
  jvm.addHost(acceptedHost);
  callService(jvm, "p");
  callService(jvm, "hello");
  EXPECT_EQ(jvm.calls("FindClass"), 2 + 2)
      << "util/Utils twice, jdk/internal/misc/VM once for the lookup and once for the options";
  EXPECT_EQ(jvm.calls("GetStaticMethodID"), 2 + 2);
  // Nothing on the request path calls log.
  EXPECT_TRUE(jvm.logged().empty());
}

#ifndef _WIN32  // there the JVM starts the attach listener with itself: nothing to watch
// An agent comes into a running JVM through its attach listener, a thread the JVM starts on the
// first attach request: once it has started, the secret is given no more; echoes still are.
TEST_F(EntryPoint, NoSecretOnceTheAttachListenerHasStarted) {
  jvm.addHost(acceptedHost);
  ASSERT_EQ(callService(jvm, "p").response, std::optional<std::string>(unitSecret));
  jvm.startThread("pool-1-thread-1");
  EXPECT_EQ(callService(jvm, "p").response, std::optional<std::string>(unitSecret))
      << "another thread's start counted as an agent";
  jvm.startThread("Attach Listener");
  for (const char* request : {"p", "pXYZ"}) {
    EXPECT_EQ(callService(jvm, request).response, std::optional<std::string>(refusal))
        << "request " << request;
  }
  EXPECT_EQ(callService(jvm, "hello").response, std::optional<std::string>(echoOf("hello")));
  EXPECT_EQ(jvm.calls("GetEnv"), 1) << "the watch is set up once";
  EXPECT_EQ(jvm.jvmtiAllocationsLeft(), 0);
  expectCleanEnvironment(jvm);
}

// Where the listener runs at the check an agent may have come before it; without JVMTI nothing
// can be watched. Either way the host is refused.
TEST_F(EntryPoint, RefusesAHostWhoseAgentsCannotBeWatched) {
  const struct {
    const char* what;
    bool jvmti;
    bool listener;
  } cases[] = {
      {"no JVMTI", false, false},
      {"the attach listener runs", true, true},
  };
  for (const auto& c : cases) {
    resetServiceState();
    FakeJvm host;
    host.addHost(acceptedHost);
    host.jvmtiAvailable = c.jvmti;
    if (c.listener) host.threads.push_back("Attach Listener");
    EXPECT_EQ(callService(host, "p").response, std::optional<std::string>(refusal)) << c.what;
    EXPECT_EQ(callService(host, "hello").response, std::optional<std::string>(refusal)) << c.what;
    EXPECT_EQ(stringTable[0].plaintext, nullptr) << c.what << ": the secret was deciphered";
    EXPECT_EQ(host.jvmtiAllocationsLeft(), 0) << c.what;
    expectCleanEnvironment(host);
  }
}
#endif

}  // namespace
}  // namespace tallyvane
