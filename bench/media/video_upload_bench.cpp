// A 100 MiB video sent from a chat window of the real application (picked in the system file
// dialog, read through read_media_file_for_upload, uploaded as multipart) beside curl uploading
// the same file to the same endpoint (video_upload.mjs); the web process's resident memory peak
// beside the file's size.
//
//   lumo_bench_media_upload [--benchmark_filter=...]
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

void BM_AppVideoUpload100MiB(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "app", "ms",
                          {{"rss_peak", "rss_peak_MiB", 1.0 / 1024.0},
                           {"rss_before", "rss_before_MiB", 1.0 / 1024.0},
                           {"rss_idle", "rss_idle_MiB", 1.0 / 1024.0},
                           {"rss_path_peak", "rss_path_peak_MiB", 1.0 / 1024.0}});
}

void BM_CurlUpload100MiB(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "curl", "ms");
}

BENCHMARK(BM_AppVideoUpload100MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CurlUpload100MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  results() = lumo::bench::run_measurer(
      LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/media/video_upload.mjs",
      LUMO_BENCH_DESKTOP_APP, LUMO_BENCH_SOURCE_DIR, 2, std::chrono::seconds(900));
  if (!results().error.empty())
    std::fprintf(stderr, "video upload benchmark: %s\n", results().error.c_str());
  const int status = lumo::bench::run_with_ratios(
      argc, argv, {{"BM_AppVideoUpload100MiB", "BM_CurlUpload100MiB", 3.0}});
  const auto peak = results().value("app", "rss_peak");
  const auto before = results().value("app", "rss_before");
  const auto bytes = results().value("app", "bytes");
  if (peak && before && bytes && *bytes > 0) {
    std::printf("web process RSS peak / file size: %.2fx (goal under 4.0x)\n",
                *peak * 1024.0 / *bytes);
    std::printf("web process RSS growth to the peak / file size: %.2fx\n",
                (*peak - *before) * 1024.0 / *bytes);
  }
  // The whole path, the read of the picked file included, against the processes' idle size.
  const auto idle = results().value("app", "rss_idle");
  const auto path_peak = results().value("app", "rss_path_peak");
  if (idle && path_peak && bytes && *bytes > 0) {
    std::printf("web process RSS before the pick / file size: %.2fx\n", *idle * 1024.0 / *bytes);
    std::printf("web process RSS peak from the pick to the upload / file size: %.2fx\n",
                *path_peak * 1024.0 / *bytes);
    std::printf("web process RSS growth from before the pick to that peak / file size: %.2fx\n",
                (*path_peak - *idle) * 1024.0 / *bytes);
  }
  return status;
}
