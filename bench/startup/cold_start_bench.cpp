// Cold start: process start to the main page's load event, for an application on the framework
// (page from its asset table) beside a bare WebKitGTK window loading the same page, and beside
// that window with its web process in WebKit's sandbox, as the framework starts its own where
// the machine allows it.
//
//   lumo_bench_cold_start [--runs N]
//
// Runs the programs beside this one in turn, N measured runs each after one unmeasured warm-up
// run each, and prints every run and the medians.
#include <fmt/format.h>
#include <glib.h>

#include <cstdlib>
#include <cstring>

#include "bench_support.h"

namespace {

struct Sample {
  double main_ms = 0;    // spawn to main()
  double loaded_ms = 0;  // spawn to the page's load event reaching native code
};

bool measure(const std::vector<std::string>& args, Sample& sample) {
  const std::string& program = args.front();
  const auto run = lumo::bench::run_child(args);
  const std::string main_at = lumo::bench::tagged_line(run.out, "MAIN");
  const std::string loaded_at = lumo::bench::tagged_line(run.out, "LOADED");
  if (main_at.empty() || loaded_at.empty()) {
    std::fprintf(stderr, "%s did not report its load event (status %d)\n", program.c_str(),
                 run.status);
    return false;
  }
  sample.main_ms = static_cast<double>(std::stoll(main_at) - run.spawned_ns) / 1e6;
  sample.loaded_ms = static_cast<double>(std::stoll(loaded_at) - run.spawned_ns) / 1e6;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0)
      runs = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string root = lumo::bench::use_private_xdg_dirs("lumo-bench-cold-start");
  const std::string dir = lumo::bench::own_dir();
  const std::vector<std::string> bare = {dir + "lumo_bench_cold_start_bare"};
  const std::vector<std::string> sandboxed = {dir + "lumo_bench_cold_start_bare", "--sandbox"};
  const std::vector<std::string> app = {dir + "lumo_bench_cold_start_app"};

  Sample ignored;
  if (!measure(bare, ignored) || !measure(sandboxed, ignored) || !measure(app, ignored))
    return 1;

  fmt::print("Cold start: process start to the main page's load event (milliseconds)\n");
  fmt::print("{:<5} {:>8} {:>14} {:>14} {:>14} {:>14}\n", "run", "load avg", "bare load",
             "sandboxed load", "app main()", "app load");
  std::vector<double> bare_main, bare_load, sandboxed_main, sandboxed_load, app_main, app_load;
  for (int run = 1; run <= runs; ++run) {
    const std::string load_average = lumo::bench::load_average();
    Sample b, s, a;
    if (!measure(bare, b) || !measure(sandboxed, s) || !measure(app, a))
      return 1;
    bare_main.push_back(b.main_ms);
    bare_load.push_back(b.loaded_ms);
    sandboxed_main.push_back(s.main_ms);
    sandboxed_load.push_back(s.loaded_ms);
    app_main.push_back(a.main_ms);
    app_load.push_back(a.loaded_ms);
    fmt::print("{:<5} {:>8} {:>14.1f} {:>14.1f} {:>14.1f} {:>14.1f}\n", run, load_average,
               b.loaded_ms, s.loaded_ms, a.main_ms, a.loaded_ms);
  }
  using lumo::bench::median;
  fmt::print("\n{:<28} {:>10} {:>10} {:>10} {:>10}\n", fmt::format("over {} runs", runs), "median",
             "min", "max", "main()");
  const auto row = [](const char* name, const std::vector<double>& load,
                      const std::vector<double>& entry) {
    fmt::print("{:<28} {:>10.1f} {:>10.1f} {:>10.1f} {:>10.1f}\n", name, median(load),
               *std::min_element(load.begin(), load.end()),
               *std::max_element(load.begin(), load.end()), median(entry));
  };
  row("bare WebKitGTK window", bare_load, bare_main);
  row("bare window, sandboxed", sandboxed_load, sandboxed_main);
  row("framework application", app_load, app_main);
  fmt::print("{:<28} {:>9.2f}x   (goal: within 1.20x)\n", "framework / bare (median)",
             median(app_load) / median(bare_load));
  fmt::print("{:<28} {:>9.2f}x   (goal: within 1.20x)\n", "framework / sandboxed bare",
             median(app_load) / median(sandboxed_load));
  if (!root.empty())
    g_spawn_command_line_sync(fmt::format("rm -rf {}", root).c_str(), nullptr, nullptr, nullptr,
                              nullptr);
  return 0;
}
