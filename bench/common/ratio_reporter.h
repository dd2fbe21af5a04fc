// A console reporter whose table labels each benchmark measured against a floor, and each floor,
// and that prints after the table how many times slower one benchmark ran than its floor (mean
// real time per iteration of each).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumo::bench {

// One line of a run's summary: how many times slower `measured` ran than `floor`.
struct Ratio {
  std::string measured;
  std::string floor;
  double goal;
};

class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  // The table labels each benchmark named in `ratios` as measured against its floor, or as the
  // floor of another, so that the table alone tells which rows are the floors.
  explicit RatioReporter(std::vector<Ratio> ratios = {}) : m_ratios(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> labelled = runs;
    for (auto& run : labelled) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        m_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
      const std::string role = role_of(run.run_name.function_name);
      if (!role.empty())
        run.report_label = run.report_label.empty() ? role : role + "; " + run.report_label;
    }
    ConsoleReporter::ReportRuns(labelled);
  }

  // "<measured> / <floor>: <ratio>x (goal <goal>x)", or a note when either did not run.
  void print_ratio(const std::string& measured, const std::string& floor, double goal) const {
    const auto a = m_ms.find(measured);
    const auto b = m_ms.find(floor);
    if (a == m_ms.end() || b == m_ms.end() || b->second <= 0) {
      std::printf("%s / %s: not measured\n", measured.c_str(), floor.c_str());
      return;
    }
    std::printf("%s / %s (floor): %.2fx (goal %.1fx)\n", measured.c_str(), floor.c_str(),
                a->second / b->second, goal);
  }

  // Every ratio given at construction, in order.
  void print_ratios() const {
    for (const auto& ratio : m_ratios)
      print_ratio(ratio.measured, ratio.floor, ratio.goal);
  }

 private:
  // "measured; floor <name>", "floor of <name>", or empty for a benchmark in no ratio.
  std::string role_of(const std::string& name) const {
    std::string floors;
    std::string measured;
    for (const auto& ratio : m_ratios) {
      if (ratio.measured == name)
        floors += (floors.empty() ? "" : ", ") + ratio.floor;
      if (ratio.floor == name)
        measured += (measured.empty() ? "" : ", ") + ratio.measured;
    }
    std::string role;
    if (!floors.empty())
      role = "measured; floor " + floors;
    if (!measured.empty())
      role += (role.empty() ? "" : "; ") + std::string("floor of ") + measured;
    return role;
  }

  std::vector<Ratio> m_ratios;
  std::map<std::string, double> m_ms;
};

// Runs the benchmarks named on the command line, then prints each ratio.
inline int run_with_ratios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter reporter(ratios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}

inline int run_with_ratio(int argc, char** argv, const std::string& measured,
                          const std::string& floor, double goal) {
  return run_with_ratios(argc, argv, {{measured, floor, goal}});
}

}  // namespace lumo::bench
