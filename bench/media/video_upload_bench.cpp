// A 100 MiB video sent from a chat window of the real application (picked in the system file
// dialog, read through read_media_file_for_upload, uploaded as multipart) beside curl uploading
// the same file to the same endpoint (video_upload.mjs); the resident memory peak of the main
// window's web process, which reads and uploads the file, beside the file's size.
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
                           {"rss_path_peak", "rss_path_peak_MiB", 1.0 / 1024.0},
                           {"all_idle", "all_idle_MiB", 1.0 / 1024.0},
                           {"all_path_peak", "all_path_peak_MiB", 1.0 / 1024.0}});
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
  // "<what> (/ file size): at the start <a>x, peak <b>x, growth <b - a>x", from two KiB values of
  // the app's way against its bytes.
  const auto print_sizes = [](const char* what, const char* start_key, const char* peak_key) {
    const auto bytes = results().value("app", "bytes");
    const auto start = results().value("app", start_key);
    const auto peak = results().value("app", peak_key);
    if (!bytes || *bytes <= 0 || !start || !peak)
      return;
    const double scale = 1024.0 / *bytes;
    std::printf("%s (/ file size): at the start %.2fx, peak %.2fx, growth %.2fx\n", what,
                *start * scale, *peak * scale, (*peak - *start) * scale);
  };
  print_sizes(
      "main window's web process RSS from before the pick to the upload (goal: peak under "
      "4.0x)",
      "rss_idle", "rss_path_peak");
  print_sizes("  the same from the send on", "rss_before", "rss_peak");
  print_sizes("all web processes (main window and floating widget, sampled every 100 ms)",
              "all_idle", "all_path_peak");
  return status;
}
