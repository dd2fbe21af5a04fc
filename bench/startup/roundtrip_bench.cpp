// Command round trip from the page: the framework's invoke() against a trivial synchronous
// command, beside a bare WebKitGTK script message answered at once (the floor of the design);
// and in the same run the mini-app bridge round trip (a child web view's request, main's
// respond, back to the child: lumo_bench_bridge_roundtrip_app) beside the framework's invoke()
// and beside the bridge's own message path in bare WebKitGTK (--child=floor, bridge_floor.h).
//
//   lumo_bench_roundtrip [--rounds N]
//
// Each round starts one child per variant (the same executable with --child=app, --child=bare
// or --child=floor); the page warms up with 1 000 calls, times 10 000 with performance.now() and
// hands the results back; this process prints the table. WebKitGTK steps performance.now() in
// whole milliseconds, so the page times batches of 50 calls (per-call time = batch / 50); the
// child also stamps every "ping" on arrival with CLOCK_MONOTONIC, and since the page awaits each
// answer before the next call, the gap between two arrivals is one full round trip.
#include <fmt/format.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "bench_support.h"
#include "bridge_floor.h"
#include "lumo/framework/app.h"
#include "lumo/framework/context.h"

namespace {

using lumo::framework::InvokeRequest;
using lumo::framework::Json;
using lumo::framework::Resolver;

// Arrival times of the "ping" calls (main thread only).
std::vector<std::int64_t>& arrivals() {
  static std::vector<std::int64_t> stamps = [] {
    std::vector<std::int64_t> v;
    v.reserve(16384);
    return v;
  }();
  return stamps;
}

// Prints the page's report with the gaps between the last `calls` arrivals added.
void print_result(const std::string& text) {
  Json result = Json::parse(text, nullptr, false);
  if (result.is_discarded())
    result = Json{{"error", text}};
  const auto& stamps = arrivals();
  const std::size_t calls = result.value("calls", std::size_t{0});
  Json gaps = Json::array();
  for (std::size_t i = stamps.size() > calls ? stamps.size() - calls : 1; i < stamps.size(); ++i)
    gaps.push_back(static_cast<double>(stamps[i] - stamps[i - 1]) / 1000.0);
  result["native_gaps_us"] = std::move(gaps);
  std::fputs("RESULT ", stdout);
  std::fputs(result.dump().c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int run_app_child(char* program) {
  auto context = lumo_generated_context();
  if (!context) {
    std::fprintf(stderr, "the generated context failed: %s\n", context.error().c_str());
    return 101;
  }
  lumo::framework::App app;
  app.invoke_handler([](InvokeRequest request, Resolver resolver) {
    if (request.command == "ping") {
      arrivals().push_back(lumo::bench::now_ns());
      resolver.resolve("pong");
    } else if (request.command == "report") {
      print_result(request.payload.dump());
      resolver.resolve(nullptr);
      request.app.exit(0);
    } else {
      return false;
    }
    return true;
  });
  char* argv[] = {program, nullptr};
  return app.run(std::move(*context), 1, argv);
}

int run_bare_child() {
  return lumo::bench::run_bare_view("roundtrip.html", [](const std::string& message) {
    if (message == "ping") {
      arrivals().push_back(lumo::bench::now_ns());
      return std::string("pong");
    }
    print_result(message);
    lumo::bench::quit_bare_view();
    return std::string();
  });
}

int run_bridge_floor_child() {
  return lumo::bench::run_bridge_floor([] { arrivals().push_back(lumo::bench::now_ns()); },
                                       print_result);
}

struct Summary {
  double median_us = 0;  // page, per call from batches
  double p99_us = 0;
  double mean_us = 0;  // page, whole loop / calls
  double native_median_us = 0;
  double native_p99_us = 0;
  double clock_step_us = 0;
  std::size_t calls = 0;
};

std::optional<Summary> measure(const std::vector<std::string>& args, const char* variant) {
  const auto run = lumo::bench::run_child(args);
  const std::string line = lumo::bench::tagged_line(run.out, "RESULT");
  if (line.empty()) {
    std::fprintf(stderr, "%s child gave no result (status %d)\n", variant, run.status);
    return std::nullopt;
  }
  const Json result = Json::parse(line, nullptr, false);
  if (result.is_discarded() || !result.contains("samples")) {
    std::fprintf(stderr, "%s child failed: %s\n", variant, line.c_str());
    return std::nullopt;
  }
  std::vector<double> samples, gaps;
  for (const auto& sample : result["samples"])
    samples.push_back(sample.get<double>() * 1000.0);
  for (const auto& gap : result["native_gaps_us"])
    gaps.push_back(gap.get<double>());
  Summary summary;
  summary.calls = result.value("calls", std::size_t{0});
  summary.native_median_us = lumo::bench::median(gaps);
  summary.native_p99_us = lumo::bench::percentile(gaps, 99);
  summary.median_us = lumo::bench::median(samples);
  summary.p99_us = lumo::bench::percentile(samples, 99);
  summary.mean_us = result.value("total_ms", 0.0) * 1000.0 / static_cast<double>(summary.calls);
  summary.clock_step_us = result.value("clock_step_ms", 0.0) * 1000.0;
  return summary;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child=app") == 0)
    return run_app_child(argv[0]);
  if (argc > 1 && std::strcmp(argv[1], "--child=bare") == 0)
    return run_bare_child();
  if (argc > 1 && std::strcmp(argv[1], "--child=floor") == 0)
    return run_bridge_floor_child();

  int rounds = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0)
      rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string root = lumo::bench::use_private_xdg_dirs("lumo-bench-roundtrip");
  const std::string program = lumo::bench::own_dir() + "lumo_bench_roundtrip";
  const std::string bridge_program = lumo::bench::own_dir() + "lumo_bench_bridge_roundtrip_app";

  fmt::print("Command round trip from the page, per call, microseconds\n");
  fmt::print("  page: performance.now() over batches of calls; native: gaps between arrivals\n");
  fmt::print("{:<6} {:<21} {:>6} {:>11} {:>9} {:>9} {:>13} {:>10} {:>6}\n", "round", "variant",
             "calls", "page median", "page p99", "page mean", "native median", "native p99",
             "clock");
  struct Columns {
    std::vector<double> median, p99, mean, native_median, native_p99;
  };
  Columns app_columns, bare_columns, bridge_columns, floor_columns;
  const auto name_of = [](std::string_view variant) {
    if (variant == "bridge")
      return "bridge round trip";
    if (variant == "floor")
      return "bare bridge path";
    return variant == "app" ? "framework invoke()" : "bare script message";
  };
  for (int round = 1; round <= rounds; ++round) {
    for (const char* variant : {"bare", "app", "floor", "bridge"}) {
      const std::string_view name = variant;
      const auto summary = measure(
          name == "bridge" ? std::vector<std::string>{bridge_program}
                           : std::vector<std::string>{program, fmt::format("--child={}", variant)},
          variant);
      if (!summary)
        return 1;
      fmt::print("{:<6} {:<21} {:>6} {:>11.1f} {:>9.1f} {:>9.1f} {:>13.1f} {:>10.1f} {:>6.0f}\n",
                 round, name_of(name), summary->calls, summary->median_us, summary->p99_us,
                 summary->mean_us, summary->native_median_us, summary->native_p99_us,
                 summary->clock_step_us);
      Columns& columns = name == "bridge"  ? bridge_columns
                         : name == "floor" ? floor_columns
                         : name == "app"   ? app_columns
                                           : bare_columns;
      columns.median.push_back(summary->median_us);
      columns.p99.push_back(summary->p99_us);
      columns.mean.push_back(summary->mean_us);
      columns.native_median.push_back(summary->native_median_us);
      columns.native_p99.push_back(summary->native_p99_us);
    }
  }
  using lumo::bench::median;
  const auto row = [](const std::string& name, const Columns& c) {
    fmt::print("{:<28} {:>11.1f} {:>9.1f} {:>9.1f} {:>13.1f} {:>10.1f}\n", name, median(c.median),
               median(c.p99), median(c.mean), median(c.native_median), median(c.native_p99));
  };
  fmt::print("\n{:<28} {:>11} {:>9} {:>9} {:>13} {:>10}\n",
             fmt::format("median over {} rounds", rounds), "page median", "page p99", "page mean",
             "native median", "native p99");
  row("bare script message", bare_columns);
  row("framework invoke()", app_columns);
  row("bare bridge path", floor_columns);
  row("bridge round trip", bridge_columns);
  const auto ratio = [](const std::vector<double>& a, const std::vector<double>& b) {
    return median(a) / median(b);
  };
  fmt::print("{:<28} {:>10.2f}x {:>8.2f}x {:>8.2f}x {:>12.2f}x {:>9.2f}x  (goal: within 1.30x)\n",
             "framework / bare", ratio(app_columns.median, bare_columns.median),
             ratio(app_columns.p99, bare_columns.p99), ratio(app_columns.mean, bare_columns.mean),
             ratio(app_columns.native_median, bare_columns.native_median),
             ratio(app_columns.native_p99, bare_columns.native_p99));
  // The bridge's native side sees no single call (main's page answers), so only the page columns.
  fmt::print("{:<28} {:>10.2f}x {:>8.2f}x {:>8.2f}x  (goal: median within 3x)\n",
             "bridge / framework invoke()", ratio(bridge_columns.median, app_columns.median),
             ratio(bridge_columns.p99, app_columns.p99),
             ratio(bridge_columns.mean, app_columns.mean));
  // The bridge's own message path in bare WebKitGTK: how close to invoke() the bridge can get.
  fmt::print("{:<28} {:>10.2f}x {:>8.2f}x {:>8.2f}x\n", "bare bridge path / invoke()",
             ratio(floor_columns.median, app_columns.median),
             ratio(floor_columns.p99, app_columns.p99),
             ratio(floor_columns.mean, app_columns.mean));
  fmt::print("{:<28} {:>10.2f}x {:>8.2f}x {:>8.2f}x\n", "bridge / bare bridge path",
             ratio(bridge_columns.median, floor_columns.median),
             ratio(bridge_columns.p99, floor_columns.p99),
             ratio(bridge_columns.mean, floor_columns.mean));
  if (!root.empty())
    g_spawn_command_line_sync(fmt::format("rm -rf {}", root).c_str(), nullptr, nullptr, nullptr,
                              nullptr);
  return 0;
}
