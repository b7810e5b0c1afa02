// The library's own work in a request, without the JVM: what a vekCallNativeService call adds
// to the JNI calls that the floor makes as well. Diagnostics for the JNI figures; no target.
#include <cstring>
#include <mutex>

#include <benchmark/benchmark.h>

#include "benchmarks.h"

#include "service/service.h"
#include "store/string_table.h"

namespace {

// 100 bytes, as the Java host's echo request.
constexpr char echoRequest[] =
    "0123456789012345678901234567890123456789012345678901234567890123456789"
    "012345678901234567890123456789";
static_assert(sizeof echoRequest == 101);

void dispatch(benchmark::State& state, const char* request) {
  if (!tallyvane::revealStringTable()) {
    state.SkipWithError("reveal failed");
    return;
  }
  for (auto _ : state) {
    tallyvane::dispatchRequest(nullptr, request);
    benchmark::ClobberMemory();
  }
}

void echoCut(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(tallyvane::fitEchoLength(echoRequest, tallyvane::echoRoom));
  }
}

// The entry point serves one call at a time behind a std::mutex; this is its uncontended price.
void mutexLockUnlock(benchmark::State& state) {
  std::mutex lock;
  for (auto _ : state) {
    lock.lock();
    benchmark::ClobberMemory();
    lock.unlock();
  }
}

}  // namespace

namespace tallyvane_bench {

void registerServiceBenchmarks() {
  benchmark::RegisterBenchmark("dispatchRequest/p", dispatch, "p");
  benchmark::RegisterBenchmark("dispatchRequest/echo100", dispatch, echoRequest);
  benchmark::RegisterBenchmark("fitEchoLength/echo100", echoCut);
  benchmark::RegisterBenchmark("mutexLockUnlock", mutexLockUnlock);
}

}  // namespace tallyvane_bench
