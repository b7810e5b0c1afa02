// Shared set-up of the service's unit tests: the service's module-level state is per process,
// so each test starts from a library that has just been loaded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "service/agent_watch.h"
#include "service/host_check.h"
#include "service/service.h"
#include "store/string_table.h"
#include "tests/support/fake_jni.h"

namespace tallyvane {

// The texts of tests/service/strings.txt that the tests rely on.
inline constexpr char unitSecret[] = "unit test secret";
inline constexpr char acceptedHost[] = "tallyvane.unit.AcceptedHost";
inline constexpr char acceptedJar[] = "My Unit App.jar";
inline constexpr char refusal[] = "call failure...";

// The service's answer to a request it echoes (built by appending, as g++ 12 warns falsely on
// "literal" + std::string).
inline std::string echoOf(const std::string& request) {
  std::string echo = echoPrefix;
  echo += request;
  return echo;
}

inline void resetServiceState() {
  for (StringTableEntry& entry : stringTable) {
    std::free(entry.plaintext);
    entry.plaintext = nullptr;
  }
  stringTableRefused = 0;
  hostCheckPassed = 0;
  agentWatchStarted = 0;
  agentMayHaveCome = 0;
  hostUtilsClass = nullptr;
  std::memset(responseBuffer, 0, sizeof responseBuffer);
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { resetServiceState(); }
  void TearDown() override { resetServiceState(); }

  // What a JVM under -Xcheck:jni would also insist on after any call.
  static void expectCleanEnvironment(const fakejni::FakeJvm& jvm) {
    EXPECT_FALSE(jvm.exceptionPending()) << jvm.pendingException();
    EXPECT_EQ(jvm.unreleasedUtfChars(), 0);
    EXPECT_TRUE(jvm.misuse().empty()) << ::testing::PrintToString(jvm.misuse());
  }
};

}  // namespace tallyvane
