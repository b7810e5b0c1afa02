// A file reporter for Google Benchmark that keeps only what the report needs: for every
// benchmark, the median over its repetitions of the CPU time per iteration.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace tallyvane_bench {

// Writes one line per benchmark, in the order of their first runs:
//   <name> TAB <median ns per iteration> TAB <repetitions>
// The median is computed here from the single runs rather than taken from the library's
// aggregates, so that one repetition (the smoke run) gives a line too.
class MedianReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  std::vector<std::string> order_;
  std::map<std::string, std::vector<double>> nanoseconds_;
};

}  // namespace tallyvane_bench
