// A room's message pages in the real application on 50,000 messages written straight into its
// database, beside `db_query` on (room_id, send_time) in the same web view, in one run of the
// measurer chat_pages.mjs (LumoDesktop through WebKitWebDriver against the dev platform): the
// room's first local page and 50 older pages: from the row's click to the newest message painted
// and from each scroll to the older page's rows in the list, beside a bare page in the same web
// view that runs the application's page query and paints the same rows as plain rows; and each
// page's read, from the list's request to the page in the chat store, beside `db_query` of the
// same 51 pages of 50. LUMO_BENCH_MESSAGES sets the room's message count (50,000).
//
//   lumo_bench_chat_pages [--benchmark_filter=...]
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

void BM_FirstLocalPage(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "first", "ms", {{"paint", "paint_ms"}});
}

void BM_DbQueryFirstPage(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "query_first", "ms");
}

void BM_FiftyPagesBack(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "back", "ms",
                          {{"rows", "rows_ms"}, {"wall", "wall_ms"}});
}

void BM_DbQueryFiftyPagesBack(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "query_back", "ms");
}

// From the row's click to the frame after the newest message is painted, beside the bare page's
// query and plain rows.
void BM_ClickToNewestPainted(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "first", "paint", {{"window", "window_ms"}});
}

void BM_PlainRowsFirstPage(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "plain_first", "ms");
}

// The 50 older pages from each scroll reaching the list to its rows in it, beside the bare page's
// 50 queries each painted above the rows before.
void BM_FiftyPagesBackToRows(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "back", "rows");
}

void BM_PlainRowsFiftyPagesBack(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "plain_back", "ms");
}

BENCHMARK(BM_ClickToNewestPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainRowsFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FiftyPagesBackToRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainRowsFiftyPagesBack)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_FirstLocalPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbQueryFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FiftyPagesBack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbQueryFiftyPagesBack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  results() = lumo::bench::run_measurer(
      LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/chat/chat_pages.mjs",
      LUMO_BENCH_DESKTOP_APP, LUMO_BENCH_SOURCE_DIR, 6, std::chrono::seconds(900));
  if (!results().error.empty())
    std::fprintf(stderr, "message pages benchmark: %s\n", results().error.c_str());
  return lumo::bench::run_with_ratios(
      argc, argv,
      {{"BM_ClickToNewestPainted", "BM_PlainRowsFirstPage", 1.5},
       {"BM_FiftyPagesBackToRows", "BM_PlainRowsFiftyPagesBack", 2.0},
       {"BM_FirstLocalPage", "BM_DbQueryFirstPage", 3.0},
       {"BM_FiftyPagesBack", "BM_DbQueryFiftyPagesBack", 3.0}});
}
