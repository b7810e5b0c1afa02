// tallyvane_bench: the native benchmarks. Takes Google Benchmark's options; with
// --benchmark_out=<file> the file gets the median of every benchmark (see median_reporter.h).
#include <cstring>

#include <benchmark/benchmark.h>

#include "benchmarks.h"
#include "median_reporter.h"

int main(int argc, char** argv) {
  if (!tallyvane_bench::prepareCipherPeers()) return 1;

  // The console shows the usual table; the file named with --benchmark_out gets the medians.
  bool toFile = false;
  for (int i = 1; i < argc; ++i) {
    toFile = toFile || std::strncmp(argv[i], "--benchmark_out=", 16) == 0;
  }

  tallyvane_bench::registerCipherBenchmarks();
  tallyvane_bench::registerServiceBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tallyvane_bench::MedianReporter medians;
  benchmark::RunSpecifiedBenchmarks(nullptr, toFile ? &medians : nullptr);
  benchmark::Shutdown();
  return 0;
}
