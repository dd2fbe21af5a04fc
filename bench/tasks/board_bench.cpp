// The first paint of the task board (5,000 tasks, 20 members and 50 messages each) and of the
// memo list (10,000 memos) in the real application, each beside a bare query of the same rows
// painted as a plain list in the same web view, in one run of the measurer board.mjs
// (LumoDesktop through WebKitWebDriver against the dev platform). After the table: both ratios.
//
//   lumo_bench_tasks_board [--benchmark_filter=...]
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

void BM_TaskBoardFirstPaint(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "board", "ms");
}

void BM_PlainTaskListFirstPaint(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "plainTasks", "ms", {{"rows", "rows"}});
}

void BM_MemoListFirstPaint(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "memos", "ms");
}

void BM_PlainMemoListFirstPaint(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "plainMemos", "ms", {{"rows", "rows"}});
}

BENCHMARK(BM_TaskBoardFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainTaskListFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_MemoListFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainMemoListFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  results() = lumo::bench::run_measurer(
      LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/tasks/board.mjs",
      LUMO_BENCH_DESKTOP_APP, LUMO_BENCH_SOURCE_DIR, 4, std::chrono::seconds(900));
  if (!results().error.empty())
    std::fprintf(stderr, "task board benchmark: %s\n", results().error.c_str());
  return lumo::bench::run_with_ratios(
      argc, argv,
      {{"BM_TaskBoardFirstPaint", "BM_PlainTaskListFirstPaint", 3.0},
       {"BM_MemoListFirstPaint", "BM_PlainMemoListFirstPaint", 3.0}});
}
