// Global search in the real application over 1,000,000 messages, 100,000 customers, 10,000 tasks
// and 10,000 memos written into its database, beside the same LIKE statements through `db_query`
// in the same web view, in one run of the measurer search.mjs (LumoDesktop through
// WebKitWebDriver against the dev platform): a 2- and a 6-character keyword, each until counted
// and painted. After the table: both ratios, and an FTS5 trigram query of the 6-character keyword
// over a copy of the messages' content (a reference, not a goal).
//
//   lumo_bench_tasks_search [--benchmark_filter=...]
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

const std::vector<lumo::bench::Counter>& search_counters() {
  static const std::vector<lumo::bench::Counter> counters{{"all", "counted"}, {"rows", "rows"}};
  return counters;
}

void BM_SearchTwoCharacters(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "search2", "ms", search_counters());
}

void BM_LikeStatementsTwoCharacters(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "plain2", "ms", search_counters());
}

void BM_SearchSixCharacters(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "search6", "ms", search_counters());
}

void BM_LikeStatementsSixCharacters(benchmark::State& state) {
  lumo::bench::report_way(state, results(), "plain6", "ms", search_counters());
}

BENCHMARK(BM_SearchTwoCharacters)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LikeStatementsTwoCharacters)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SearchSixCharacters)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LikeStatementsSixCharacters)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  results() = lumo::bench::run_measurer(
      LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) + "/bench/tasks/search.mjs",
      LUMO_BENCH_DESKTOP_APP, LUMO_BENCH_SOURCE_DIR, 5, std::chrono::seconds(1800));
  if (!results().error.empty())
    std::fprintf(stderr, "search benchmark: %s\n", results().error.c_str());
  const int status = lumo::bench::run_with_ratios(
      argc, argv,
      {{"BM_SearchTwoCharacters", "BM_LikeStatementsTwoCharacters", 1.5},
       {"BM_SearchSixCharacters", "BM_LikeStatementsSixCharacters", 1.5}});
  const auto fts = results().value("fts6", "ms");
  if (fts && *fts >= 0)
    std::printf("reference: FTS5 trigram query of the 6-character keyword: %.2f ms (%.0f rows)\n",
                *fts, results().value("fts6", "rows").value_or(0));
  else
    std::printf("reference: FTS5 trigram query: not available\n");
  return status;
}
