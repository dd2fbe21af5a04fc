// The chat's file work in the page beside its floors, in one run of the measurer
// (media_files_measure.mjs, the benchmark page in headless Chromium): the legacy workbook reader
// beside npm xlsx reading the rows a preview shows of one 5,000-row .xls, and a 60 s recording
// converted to AAC by FFmpeg in the page beside Debian's ffmpeg doing the same.
//
//   lumo_bench_media_files [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "../chat/measurer.h"
#include "ratio_reporter.h"

namespace {

using lumo::bench::MeasuredWays;

MeasuredWays& results() {
  static MeasuredWays r;
  return r;
}

void BM_LegacyReader5000Rows(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "sheets", "legacy", {{"rows", "rows_shown"}});
}

void BM_XlsxRead5000Rows(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "sheets", "xlsx");
}

void BM_VoiceToAacInPage(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "voice", "wasm", {{"first", "first_with_load_ms"}});
}

void BM_VoiceToAacDebianFfmpeg(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "voice", "native");
}

BENCHMARK(BM_LegacyReader5000Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XlsxRead5000Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VoiceToAacInPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VoiceToAacDebianFfmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  results() = lumo::bench::run_measurer(
      LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/media/media_files_measure.mjs",
      "-", LUMO_BENCH_SOURCE_DIR, 2, std::chrono::seconds(600));
  if (!results().error.empty())
    std::fprintf(stderr, "media files benchmark: %s\n", results().error.c_str());
  return lumo::bench::run_with_ratios(argc, argv,
                                      {{"BM_LegacyReader5000Rows", "BM_XlsxRead5000Rows", 2.0},
                                       {"BM_VoiceToAacInPage", "BM_VoiceToAacDebianFfmpeg", 10.0}});
}
