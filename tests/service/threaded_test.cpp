// Concurrent calls: Java may call the native method from any number of threads at once, each with
// a JNI environment of its own. Meant to run under ThreadSanitizer too (the tsan workflow), where
// any unguarded access to the shared response buffer, flags or table is a report.
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/service/service_fixture.h"

namespace tallyvane {
namespace {

using fakejni::callService;
using fakejni::FakeJvm;

constexpr int threadCount = 16;
constexpr int callsPerThread = 200;

// What one thread saw: its first wrong response, if any, and its environment afterwards.
struct ThreadResult {
  std::optional<std::string> firstMismatch;
  bool cleanEnvironment = false;
};

// Every thread sends requests of its own, so a response that belongs to another thread's call
// (the shared buffer written over before it was turned into a string) cannot match by chance.
void callRepeatedly(int thread, std::latch& start, ThreadResult& result) {
  FakeJvm jvm;
  jvm.addHost(acceptedHost);
  start.arrive_and_wait();  // all first calls together: they race to reveal the table
  for (int i = 0; i < callsPerThread && !result.firstMismatch; ++i) {
    const bool secret = i % 3 == 0;
    // Built by appending: g++ 12 warns falsely (-Wrestrict) on "literal" + std::string here.
    std::string request = secret ? "p" : "echo ";
    request += std::to_string(thread);
    if (!secret) request.append("/").append(std::to_string(i));
    const std::string expected = secret ? std::string(unitSecret) : echoOf(request);
    const auto response = callService(jvm, request).response;
    if (response != expected) {
      std::string mismatch = "thread ";
      mismatch.append(std::to_string(thread)).append(", call ").append(std::to_string(i));
      mismatch.append(": '").append(request).append("' got '");
      mismatch.append(response.value_or("(null)")).append("'");
      result.firstMismatch = mismatch;
    }
  }
  result.cleanEnvironment =
      !jvm.exceptionPending() && jvm.unreleasedUtfChars() == 0 && jvm.misuse().empty();
}

class ConcurrentCalls : public ServiceTest {};

TEST_F(ConcurrentCalls, EveryThreadGetsItsOwnResponsesFromTheFirstCallOn) {
  ASSERT_EQ(stringTable[0].plaintext, nullptr);
  std::latch start(threadCount);
  std::vector<ThreadResult> results(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back(callRepeatedly, t, std::ref(start), std::ref(results[t]));
  }
  for (std::thread& thread : threads) thread.join();

  for (const ThreadResult& result : results) {
    EXPECT_EQ(result.firstMismatch, std::nullopt);
    EXPECT_TRUE(result.cleanEnvironment);
  }
  EXPECT_EQ(hostCheckPassed, 1);
  EXPECT_NE(stringTable[0].plaintext, nullptr);
}

}  // namespace
}  // namespace tallyvane
