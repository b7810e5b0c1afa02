/*
 * Runs arrive in batches and are filed by name as nanoseconds; nothing is written until Finalize,
 * which needs all repetitions to take a median.
 */
#include "median_reporter.h"

#include <algorithm>
#include <ostream>

namespace tallyvane_bench {

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // Needs at least one value; four values average sorted positions 1 and 2.
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

bool MedianReporter::ReportContext(const Context&) { return true; }

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // Aggregate rows would otherwise count as extra repetitions.
    if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
    // CPU time: a helper's build that takes the core away for a while does not count.
    const double ns =
        run.GetAdjustedCPUTime() * (1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit));
    // Leaves out suffixes the library appends, such as repeats, so report.cpp finds the registered
    // name.
    const std::string& name = run.run_name.function_name;
    auto [it, inserted] = nanoseconds_.try_emplace(name);
    if (inserted) order_.push_back(name);
    it->second.push_back(ns);
  }
}

void MedianReporter::Finalize() {
  std::ostream& out = GetOutputStream();
  for (const std::string& name : order_) {
    // Not empty: a name joins order_ only with its first value.
    const std::vector<double>& values = nanoseconds_[name];
    out << name << '\t' << median(values) << '\t' << values.size() << '\n';
  }
  out.flush();
}

}  // namespace tallyvane_bench
