// A room of 1,000 pictures in the real application beside a bare column of <img> elements of the
// same files in the same web view (chat_images.mjs): the first screen of thumbnails and the
// 95th-percentile frame of a scroll through all of them and back.
//
//   lumo_bench_chat_images [--benchmark_filter=...]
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

void BM_PictureRoomFirstScreen(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "images", "first");
}

void BM_BareImagesFirstScreen(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "bare", "first");
}

void BM_PictureRoomScroll(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "images", "p95", lumo::bench::scroll_counters());
}

void BM_BareImagesScroll(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "bare", "p95", lumo::bench::scroll_counters());
}

BENCHMARK(BM_PictureRoomFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareImagesFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PictureRoomScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareImagesScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  results() = lumo::bench::run_measurer(
      LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/chat/chat_images.mjs",
      LUMO_BENCH_DESKTOP_APP, LUMO_BENCH_SOURCE_DIR, 2, std::chrono::seconds(900));
  if (!results().error.empty())
    std::fprintf(stderr, "picture room benchmark: %s\n", results().error.c_str());
  return lumo::bench::run_with_ratios(
      argc, argv,
      {{"BM_PictureRoomFirstScreen", "BM_BareImagesFirstScreen", 2.0},
       {"BM_PictureRoomScroll", "BM_BareImagesScroll", 1.5}});
}
