// Incoming messages in the real application, beside a bare WebKitGTK page that receives the same
// burst over socket.io and appends each text as a text node, in one run of the measurer
// chat_incoming.mjs (LumoDesktop through WebKitWebDriver against the dev platform on the port the
// build's front end talks to): 1,000 message Creates pushed to a room open in a chat window until
// the last message's bubble is in the window's list and painted.
//
//   lumo_bench_chat_incoming [--benchmark_filter=...]
//
// Each time is the mean of five bursts: from the platform's clock when the burst begins to the
// page's clock (the application's, the bare page's) on the same machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "measurer.h"
#include "ratio_reporter.h"

namespace {

using lumo::bench::MeasuredWays;

MeasuredWays& results() {
  static MeasuredWays r;
  return r;
}

const std::vector<lumo::bench::Counter>& spread() {
  static const std::vector<lumo::bench::Counter> counters{{"min", "min_ms"}, {"max", "max_ms"}};
  return counters;
}

void BM_PushedCreatesToLastBubble(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "app", "ms", spread());
}

void BM_BareSocketListener(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "bare", "ms", spread());
}

BENCHMARK(BM_BareSocketListener)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PushedCreatesToLastBubble)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  results() = lumo::bench::run_measurer(
      LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/chat/chat_incoming.mjs",
      LUMO_BENCH_DESKTOP_APP, LUMO_BENCH_SOURCE_DIR, 2, std::chrono::seconds(600),
      {LUMO_BENCH_BARE_LISTENER});
  if (!results().error.empty())
    std::fprintf(stderr, "incoming benchmark: %s\n", results().error.c_str());
  return lumo::bench::run_with_ratios(
      argc, argv, {{"BM_PushedCreatesToLastBubble", "BM_BareSocketListener", 3.0}});
}
