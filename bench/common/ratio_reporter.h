// A console reporter that also prints, after the table, how many times slower one benchmark ran
// than its floor (mean real time per iteration of each).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace lumo::bench {

class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        m_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // "<measured> / <floor>: <ratio>x (goal <goal>x)", or a note when either did not run.
  void print_ratio(const std::string& measured, const std::string& floor, double goal) const {
    const auto a = m_ms.find(measured);
    const auto b = m_ms.find(floor);
    if (a == m_ms.end() || b == m_ms.end() || b->second <= 0) {
      std::printf("%s / %s: not measured\n", measured.c_str(), floor.c_str());
      return;
    }
    std::printf("%s / %s: %.2fx (goal %.1fx)\n", measured.c_str(), floor.c_str(),
                a->second / b->second, goal);
  }

 private:
  std::map<std::string, double> m_ms;
};

// One line of a run's summary: how many times slower `measured` ran than `floor`.
struct Ratio {
  std::string measured;
  std::string floor;
  double goal;
};

// Runs the benchmarks named on the command line, then prints each ratio.
inline int run_with_ratios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& ratio : ratios)
    reporter.print_ratio(ratio.measured, ratio.floor, ratio.goal);
  benchmark::Shutdown();
  return 0;
}

inline int run_with_ratio(int argc, char** argv, const std::string& measured,
                          const std::string& floor, double goal) {
  return run_with_ratios(argc, argv, {{measured, floor, goal}});
}

}  // namespace lumo::bench
