// Pushed message Creates in the real application, beside awaited `db_execute` calls in the same
// web view, in one run of the measurer chat_creates.mjs (LumoDesktop through WebKitWebDriver
// against the dev platform): 1,000 Creates pushed to one room of the list until the last is
// stored and is its row's preview; the floor is 1,000 awaited `db_execute` calls of one message
// row each.
//
//   lumo_bench_chat_creates [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "measurer.h"
#include "ratio_reporter.h"

namespace {

using lumo::bench::MeasuredWays;

MeasuredWays& results() {
  static MeasuredWays r;
  return r;
}

void BM_PushedCreatesStoredAndShown(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "creates", "ms");
}

void BM_AwaitedDbExecute(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "db_execute", "ms");
}

BENCHMARK(BM_PushedCreatesStoredAndShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AwaitedDbExecute)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  results() = lumo::bench::run_measurer(
      LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/chat/chat_creates.mjs",
      LUMO_BENCH_DESKTOP_APP, LUMO_BENCH_SOURCE_DIR, 2, std::chrono::seconds(600));
  if (!results().error.empty())
    std::fprintf(stderr, "pushed creates benchmark: %s\n", results().error.c_str());
  return lumo::bench::run_with_ratios(
      argc, argv, {{"BM_PushedCreatesStoredAndShown", "BM_AwaitedDbExecute", 5.0}});
}
