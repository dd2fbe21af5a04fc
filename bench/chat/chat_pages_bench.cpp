// A room's message pages in the real application on 50,000 messages written straight into its
// database, beside `db_query` on (room_id, send_time) in the same web view, in one run of the
// measurer chat_pages.mjs (LumoDesktop through WebKitWebDriver against the dev platform): the
// room's first local page and 50 older pages, each timed from the list's request to the page in
// the chat store (the times to its paint and to its rows in the list as counters); the floor
// queries the same 51 pages of 50.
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

BENCHMARK(BM_FirstLocalPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbQueryFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FiftyPagesBack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbQueryFiftyPagesBack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  results() = lumo::bench::run_measurer(
      LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/chat/chat_pages.mjs",
      LUMO_BENCH_DESKTOP_APP, LUMO_BENCH_SOURCE_DIR, 4, std::chrono::seconds(900));
  if (!results().error.empty())
    std::fprintf(stderr, "message pages benchmark: %s\n", results().error.c_str());
  return lumo::bench::run_with_ratios(argc, argv,
                                      {{"BM_FirstLocalPage", "BM_DbQueryFirstPage", 3.0},
                                       {"BM_FiftyPagesBack", "BM_DbQueryFiftyPagesBack", 3.0}});
}
