// The chat benchmarks whose measuring runs in a Node measurer (bench/chat/*.mjs, driving the
// real application through WebKitWebDriver): the measurer runs once before the benchmarks and
// prints a line "RESULT <way> key=value ..." per way measured, or "RESULT failed <why>"; each
// benchmark then reports one way's numbers.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_child.h"

namespace lumo::bench {

struct MeasuredWays {
  std::map<std::string, std::map<std::string, double>> ways;
  std::string error;

  // A way's value, when that way and key were measured.
  [[nodiscard]] std::optional<double> value(const std::string& way, const std::string& key) const {
    const auto found = ways.find(way);
    if (found == ways.end())
      return std::nullopt;
    const auto entry = found->second.find(key);
    if (entry == found->second.end())
      return std::nullopt;
    return entry->second;
  }
};

// "RESULT <way> key=value ...": the way and its values.
inline std::optional<std::pair<std::string, std::map<std::string, double>>> parse_result(
    const std::string& line) {
  std::istringstream in(line);
  std::string tag;
  std::string way;
  in >> tag >> way;
  if (tag != "RESULT" || way.empty())
    return std::nullopt;
  std::map<std::string, double> values;
  std::string field;
  while (in >> field) {
    const auto eq = field.find('=');
    if (eq == std::string::npos)
      continue;
    char* end = nullptr;
    const std::string number = field.substr(eq + 1);
    const double value = std::strtod(number.c_str(), &end);
    if (end != number.c_str())
      values[field.substr(0, eq)] = value;
  }
  return std::pair{way, values};
}

// Runs `node <script> <LumoDesktop> <repository root> <extra...>` and reads `ways` result lines
// from it.
inline MeasuredWays run_measurer(const std::string& node, const std::string& script,
                                 const std::string& app, const std::string& source_dir, int ways,
                                 std::chrono::seconds limit,
                                 const std::vector<std::string>& extra = {}) {
  MeasuredWays measured;
  std::vector<std::string> argv{node, script, app, source_dir};
  argv.insert(argv.end(), extra.begin(), extra.end());
  LineChild measurer(argv, {});
  // The measurer ends the application and the platform itself once it has printed its results;
  // stopped any earlier, it would leave them running.
  struct WaitForEnd {
    LineChild& child;
    ~WaitForEnd() { child.wait_for_end(std::chrono::seconds(60)); }
  } wait_for_end{measurer};
  for (int i = 0; i < ways; ++i) {
    const auto line = measurer.wait_line("RESULT ", limit);
    if (!line) {
      measured.error = "the measurer gave no result";
      return measured;
    }
    const std::string text = line->substr(line->find("RESULT "));
    if (text.rfind("RESULT failed", 0) == 0) {
      measured.error = text.substr(7);
      return measured;
    }
    if (auto parsed = parse_result(text))
      measured.ways[parsed->first] = std::move(parsed->second);
  }
  return measured;
}

// One way as a benchmark: `time_key` (milliseconds) as its time, `counters` (key, name, scale)
// beside it; skipped with the measurer's error when the way was not measured.
struct Counter {
  const char* key;
  const char* name;
  double scale = 1.0;
};

inline void report_way(benchmark::State& state, const MeasuredWays& measured, const char* way,
                       const char* time_key, const std::vector<Counter>& counters = {}) {
  const auto ms = measured.value(way, time_key);
  if (!measured.error.empty() || !ms) {
    state.SkipWithError(measured.error.empty() ? "not measured" : measured.error.c_str());
    return;
  }
  for (auto _ : state)
    state.SetIterationTime(*ms / 1000.0);
  for (const auto& counter : counters) {
    if (const auto value = measured.value(way, counter.key))
      state.counters[counter.name] = *value * counter.scale;
  }
}

// The frames of a scrolled way beside its 95th-percentile frame.
inline const std::vector<Counter>& scroll_counters() {
  static const std::vector<Counter> counters{
      {"long", "long_frames"}, {"frames", "frames"}, {"rss", "rss_growth_MiB", 1.0 / 1024.0}};
  return counters;
}

// "<what>: <a / b>x (goal <goal>x)", or "not measured".
inline void print_value_ratio(const MeasuredWays& measured, const char* what,
                              std::pair<const char*, const char*> a,
                              std::pair<const char*, const char*> b, const char* goal) {
  const auto top = measured.value(a.first, a.second);
  const auto bottom = measured.value(b.first, b.second);
  if (top && bottom && *bottom > 0)
    std::printf("%s: %.2fx (goal %s)\n", what, *top / *bottom, goal);
  else
    std::printf("%s: not measured\n", what);
}

}  // namespace lumo::bench
