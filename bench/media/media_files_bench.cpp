// The chat's file work in the page beside its floors, in one run of the measurer
// (media_files_measure.mjs, the benchmark page in headless Chromium): the legacy workbook reader
// beside npm xlsx reading the rows a preview shows of one 5,000-row .xls, and a 60 s recording
// converted to AAC by FFmpeg in the page beside Debian's ffmpeg doing the same.
//
//   lumo_bench_media_files [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "app_child.h"
#include "ratio_reporter.h"

namespace {

constexpr auto kRunLimit = std::chrono::seconds(600);

struct Results {
  std::map<std::string, double> values;
  std::string error;
};

Results& results() {
  static Results r;
  return r;
}

void measure() {
  auto& r = results();
  lumo::bench::LineChild measurer(
      {LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/media/media_files_measure.mjs",
       LUMO_BENCH_SOURCE_DIR},
      {});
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
  std::istringstream in(text.substr(7));
  std::string field;
  while (in >> field) {
    const auto eq = field.find('=');
    if (eq != std::string::npos)
      r.values[field.substr(0, eq)] = std::stod(field.substr(eq + 1));
  }
}

void report(benchmark::State& state, const char* key, const char* counter = nullptr,
            const char* counter_key = nullptr) {
  const auto& r = results();
  const auto found = r.values.find(key);
  if (!r.error.empty() || found == r.values.end()) {
    state.SkipWithError(r.error.empty() ? "not measured" : r.error.c_str());
    return;
  }
  for (auto _ : state)
    state.SetIterationTime(found->second / 1000.0);
  if (counter != nullptr) {
    if (const auto extra = r.values.find(counter_key); extra != r.values.end())
      state.counters[counter] = extra->second;
  }
}

void BM_LegacyReader5000Rows(benchmark::State& state) {
  report(state, "legacy_reader", "rows_shown", "rows");
}

void BM_XlsxRead5000Rows(benchmark::State& state) {
  report(state, "xlsx_read");
}

void BM_VoiceToAacInPage(benchmark::State& state) {
  report(state, "voice_wasm", "first_with_load_ms", "voice_wasm_first");
}

void BM_VoiceToAacDebianFfmpeg(benchmark::State& state) {
  report(state, "voice_native");
}

BENCHMARK(BM_LegacyReader5000Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XlsxRead5000Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VoiceToAacInPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VoiceToAacDebianFfmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  measure();
  if (!results().error.empty())
    std::fprintf(stderr, "media files benchmark: %s\n", results().error.c_str());
  return lumo::bench::run_with_ratios(argc, argv,
                                      {{"BM_LegacyReader5000Rows", "BM_XlsxRead5000Rows", 2.0},
                                       {"BM_VoiceToAacInPage", "BM_VoiceToAacDebianFfmpeg", 10.0}});
}
