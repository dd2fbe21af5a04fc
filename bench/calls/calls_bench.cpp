// The call front end's own work beside its floors, in one run of the measurer (calls_measure.mjs,
// the benchmark page in headless Chromium): a polling tick applying 5,000 drained events of 50
// participants and re-rendering the call window, beside JSON-parsing and counting the same text;
// 600 updates of the call-share windows, beside plain emitTo of the same payloads.
//
//   lumo_bench_calls [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "app_child.h"
#include "ratio_reporter.h"

namespace {

using lumo::bench::LineChild;

constexpr auto kRunLimit = std::chrono::seconds(600);

struct Results {
  std::map<std::string, double> ms;
  std::string error;
};

Results& results() {
  static Results r;
  return r;
}

// "RESULT engine_tick=<ms> parse_count=<ms> overlay_updates=<ms> overlay_emit_to=<ms>"
void parse(const std::string& line, Results& r) {
  std::istringstream in(line);
  std::string field;
  in >> field;  // RESULT
  while (in >> field) {
    const auto eq = field.find('=');
    if (eq != std::string::npos)
      r.ms[field.substr(0, eq)] = std::stod(field.substr(eq + 1));
  }
}

void measure() {
  auto& r = results();
  LineChild measurer(
      {LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/calls/calls_measure.mjs",
       LUMO_BENCH_SOURCE_DIR},
      {});
  const auto line = measurer.wait_line("RESULT ", kRunLimit);
  if (!line) {
    r.error = "the measurer gave no result";
    return;
  }
  const std::string text = line->substr(line->find("RESULT "));
  if (text.rfind("RESULT failed", 0) == 0) {
    r.error = text.substr(7);
    return;
  }
  parse(text, r);
}

void report(benchmark::State& state, const char* key) {
  const auto& r = results();
  const auto found = r.ms.find(key);
  if (!r.error.empty() || found == r.ms.end()) {
    state.SkipWithError(r.error.empty() ? "not measured" : r.error.c_str());
    return;
  }
  for (auto _ : state)
    state.SetIterationTime(found->second / 1000.0);
}

void BM_EngineTickAndRender(benchmark::State& state) {
  report(state, "engine_tick");
}

void BM_ParseAndCountEvents(benchmark::State& state) {
  report(state, "parse_count");
}

void BM_OverlayUpdates(benchmark::State& state) {
  report(state, "overlay_updates");
}

void BM_PlainEmitTo(benchmark::State& state) {
  report(state, "overlay_emit_to");
}

BENCHMARK(BM_EngineTickAndRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ParseAndCountEvents)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OverlayUpdates)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainEmitTo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  measure();
  if (!results().error.empty())
    std::fprintf(stderr, "calls benchmark: %s\n", results().error.c_str());
  return lumo::bench::run_with_ratios(argc, argv,
                                      {{"BM_EngineTickAndRender", "BM_ParseAndCountEvents", 5.0},
                                       {"BM_OverlayUpdates", "BM_PlainEmitTo", 1.5}});
}
