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
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "app_child.h"
#include "ratio_reporter.h"

namespace {

using lumo::bench::LineChild;

constexpr auto kRunLimit = std::chrono::seconds(900);

struct WayResult {
  double p95_ms = 0;
  double long_frames = 0;
  double frames = 0;
  double rss_kib = 0;
};

struct Results {
  std::map<std::string, WayResult> ways;
  std::string error;
};

// "RESULT <name> p95=<ms> long=<n> frames=<n> rss=<KiB>"
std::optional<std::pair<std::string, WayResult>> parse(const std::string& line) {
  std::istringstream in(line);
  std::string tag;
  std::string name;
  in >> tag >> name;
  if (tag != "RESULT")
    return std::nullopt;
  WayResult way;
  std::string field;
  while (in >> field) {
    const auto eq = field.find('=');
    if (eq == std::string::npos)
      continue;
    const std::string key = field.substr(0, eq);
    const double value = std::stod(field.substr(eq + 1));
    if (key == "p95")
      way.p95_ms = value;
    else if (key == "long")
      way.long_frames = value;
    else if (key == "frames")
      way.frames = value;
    else if (key == "rss")
      way.rss_kib = value;
  }
  return std::pair{name, way};
}

Results& results() {
  static Results r;
  return r;
}

void measure() {
  auto& r = results();
  LineChild measurer(
      {LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/chat/chat_scroll.mjs",
       LUMO_BENCH_DESKTOP_APP, LUMO_BENCH_SOURCE_DIR},
      {});
  // two lines, or one "RESULT failed <why>"
  for (int i = 0; i < 2; ++i) {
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
    if (auto parsed = parse(text))
      r.ways[parsed->first] = parsed->second;
  }
}

void report(benchmark::State& state, const char* way) {
  const auto& r = results();
  const auto found = r.ways.find(way);
  if (!r.error.empty() || found == r.ways.end()) {
    state.SkipWithError(r.error.empty() ? "not measured" : r.error.c_str());
    return;
  }
  for (auto _ : state)
    state.SetIterationTime(found->second.p95_ms / 1000.0);
  state.counters["long_frames"] = found->second.long_frames;
  state.counters["frames"] = found->second.frames;
  state.counters["rss_growth_MiB"] = found->second.rss_kib / 1024.0;
}

void BM_ChatListScroll(benchmark::State& state) {
  report(state, "chat");
}

void BM_PlainRowsScroll(benchmark::State& state) {
  report(state, "plain");
}

BENCHMARK(BM_ChatListScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainRowsScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  measure();
  if (!results().error.empty())
    std::fprintf(stderr, "chat benchmark: %s\n", results().error.c_str());
  const int status =
      lumo::bench::run_with_ratios(argc, argv, {{"BM_ChatListScroll", "BM_PlainRowsScroll", 1.5}});
  const auto& ways = results().ways;
  const auto chat = ways.find("chat");
  const auto plain = ways.find("plain");
  if (chat != ways.end() && plain != ways.end() && plain->second.rss_kib > 0)
    std::printf("rss growth chat / plain: %.2fx (goal 2.0x)\n",
                chat->second.rss_kib / plain->second.rss_kib);
  else
    std::printf("rss growth chat / plain: not measured\n");
  return status;
}
