// The customer directory of the real application on 100,000 customers written straight into its
// database, beside the floors in the same web view, in one run of the measurer crm_directory.mjs
// (LumoDesktop through WebKitWebDriver against the dev platform): the first customer card after
// the customers view opens, against one indexed `db_query` of the same favourites painted as plain
// rows; the 95th-percentile frame of scrolling the favourites to their end and back, against the
// plain rows; a name typed into the global search until its customer result is painted, against
// the bare LIKE query; the tag cloud of the label tab from the click on its tab until its first
// seeded tag is painted, against the cloud's own statements answered through `db_query`. After the
// table: the ratios and the web process's RSS growth against the
// JSON size of the customers' rows.
//
//   lumo_bench_crm [--benchmark_filter=...]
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

void BM_DirectoryFirstList(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "directory", "first");
}

void BM_PlainCustomerRowsFirst(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "plain", "first");
}

void BM_DirectoryScroll(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "directory", "p95", lumo::bench::scroll_counters());
}

void BM_PlainCustomerRowsScroll(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "plain", "p95", lumo::bench::scroll_counters());
}

void BM_TypedSearch(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "search", "typed");
}

void BM_BareLikeQuery(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "search", "like");
}

void BM_TagCloud(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "tags", "cloud");
}

void BM_TagCloudQueries(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "tags", "raw");
}

BENCHMARK(BM_DirectoryFirstList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainCustomerRowsFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DirectoryScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainCustomerRowsScroll)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TypedSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareLikeQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TagCloud)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TagCloudQueries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  results() = lumo::bench::run_measurer(
      LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/crm/crm_directory.mjs",
      LUMO_BENCH_DESKTOP_APP, LUMO_BENCH_SOURCE_DIR, 5, std::chrono::seconds(900));
  if (!results().error.empty())
    std::fprintf(stderr, "customer directory benchmark: %s\n", results().error.c_str());
  const int status =
      lumo::bench::run_with_ratios(argc, argv,
                                   {{"BM_DirectoryFirstList", "BM_PlainCustomerRowsFirst", 3.0},
                                    {"BM_DirectoryScroll", "BM_PlainCustomerRowsScroll", 1.5},
                                    {"BM_TypedSearch", "BM_BareLikeQuery", 3.0},
                                    {"BM_TagCloud", "BM_TagCloudQueries", 2.0}});
  // RSS in KiB against the rows' JSON in bytes
  auto& measured = results();
  if (const auto bytes = measured.value("json", "bytes"))
    measured.ways["json"]["kib"] = *bytes / 1024.0;
  lumo::bench::print_value_ratio(measured, "web-process rss growth / rows' JSON size",
                                 {"directory", "rss"}, {"json", "kib"}, "under 4x");
  return status;
}
