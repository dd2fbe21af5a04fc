// The chat list's scrolling in the real application beside plain text rows, in one run: the
// measurer (chat_scroll.mjs, driving LumoDesktop through WebKitWebDriver against the dev
// platform) scrolls a room of 50,000 messages up through 5,000 and back, then the same 5,000 as
// plain rows; each benchmark takes its way's 95th-percentile frame as its time, with the long
// frames and the web process's RSS growth as counters.
//
//   lumo_bench_chat [--benchmark_filter=...]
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

void BM_ChatListScroll(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "chat", "p95", lumo::bench::scroll_counters());
}

void BM_PlainRowsScroll(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "plain", "p95", lumo::bench::scroll_counters());
}

BENCHMARK(BM_ChatListScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainRowsScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  results() = lumo::bench::run_measurer(
      LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/chat/chat_scroll.mjs",
      LUMO_BENCH_DESKTOP_APP, LUMO_BENCH_SOURCE_DIR, 2, std::chrono::seconds(1500));
  if (!results().error.empty())
    std::fprintf(stderr, "chat benchmark: %s\n", results().error.c_str());
  const int status =
      lumo::bench::run_with_ratios(argc, argv, {{"BM_ChatListScroll", "BM_PlainRowsScroll", 1.5}});
  lumo::bench::print_value_ratio(results(), "rss growth chat / plain", {"chat", "rss"},
                                 {"plain", "rss"}, "2.0x");
  return status;
}
