// The room list of the real application on 5,000 rooms written straight into its database
// (4,000 of them processed), beside plain rows painted from one `db_query` in the same web view,
// in one run of the measurer chat_rooms.mjs (LumoDesktop through WebKitWebDriver against the
// dev platform): the first seeded row painted after the list reads the database again, and the
// 95th-percentile frame of scrolling the processed tab to its end and back. After the table:
// both ratios and the web process's RSS growth against the JSON size of the rooms' rows.
//
//   lumo_bench_chat_rooms [--benchmark_filter=...]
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

void BM_RoomListFirstRow(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "rooms", "first");
}

void BM_PlainRoomRowsFirstRow(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "plain", "first");
}

void BM_RoomListScroll(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "rooms", "p95", lumo::bench::scroll_counters());
}

void BM_PlainRoomRowsScroll(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "plain", "p95", lumo::bench::scroll_counters());
}

BENCHMARK(BM_RoomListFirstRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainRoomRowsFirstRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RoomListScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainRoomRowsScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  results() = lumo::bench::run_measurer(
      LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/chat/chat_rooms.mjs",
      LUMO_BENCH_DESKTOP_APP, LUMO_BENCH_SOURCE_DIR, 3, std::chrono::seconds(900));
  if (!results().error.empty())
    std::fprintf(stderr, "room list benchmark: %s\n", results().error.c_str());
  const int status =
      lumo::bench::run_with_ratios(argc, argv,
                                   {{"BM_RoomListFirstRow", "BM_PlainRoomRowsFirstRow", 3.0},
                                    {"BM_RoomListScroll", "BM_PlainRoomRowsScroll", 1.5}});
  // RSS in KiB against the rows' JSON in bytes
  auto& measured = results();
  if (const auto bytes = measured.value("json", "bytes"))
    measured.ways["json"]["kib"] = *bytes / 1024.0;
  lumo::bench::print_value_ratio(measured, "web-process rss growth / rows' JSON size",
                                 {"rooms", "rss"}, {"json", "kib"}, "under 4x");
  return status;
}
