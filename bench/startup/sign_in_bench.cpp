// Sign-in start-up of the real application: process start to the QR code drawn (no stored
// session) and to the remembered account drawn (a stored session), beside the cold-start
// benchmark's page load (process start to the load event of a framework application), in one
// run, against the dev platform on the port the build's front end talks to.
//
//   lumo_bench_sign_in [--benchmark_filter=...]
//
// The application's front end logs "QR code shown" and "remembered account shown" after the
// frame that shows them; the time of a run is the page's own time stamp on that line less the
// wall clock read just before the spawn.
#include <fmt/format.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app_child.h"
#include "bench_support.h"
#include "ratio_reporter.h"

namespace {

using lumo::bench::home_env;
using lumo::bench::LineChild;
using lumo::bench::page_stamp;

constexpr auto kShowLimit = std::chrono::seconds(90);
const std::string kQrShown = "[LoginPage] QR code shown";
const std::string kRememberedShown = "[LoginPage] remembered account shown";

struct Setup {
  std::string root;
  std::string signed_out_home;
  std::string remembered_home;
  std::unique_ptr<LineChild> platform;
  std::string error;
};

Setup& setup() {
  static Setup s;
  return s;
}

// Milliseconds from the spawn of the application in `home` to the line `shown`, or nothing.
std::optional<double> start_to(const std::string& home, const std::string& shown) {
  LineChild app({LUMO_BENCH_DESKTOP_APP}, home_env(home));
  if (!app.running())
    return std::nullopt;
  const auto line = app.wait_line(shown, kShowLimit);
  if (!line)
    return std::nullopt;
  const auto stamp = page_stamp(*line);
  if (!stamp)
    return std::nullopt;
  return static_cast<double>(*stamp - app.spawned_ms());
}

std::optional<double> page_load() {
  const auto run = lumo::bench::run_child({lumo::bench::own_dir() + "lumo_bench_cold_start_app"});
  const std::string loaded_at = lumo::bench::tagged_line(run.out, "LOADED");
  if (loaded_at.empty())
    return std::nullopt;
  return static_cast<double>(std::stoll(loaded_at) - run.spawned_ns) / 1e6;
}

// Signs the demo owner in once in the remembered home (QR code agreed on the platform), so that
// later starts there show the remembered account.
bool sign_in_remembered_home() {
  auto& s = setup();
  LineChild app({LUMO_BENCH_DESKTOP_APP}, home_env(s.remembered_home));
  if (!app.wait_line(kQrShown, kShowLimit)) {
    s.error = "the application did not show its QR code";
    return false;
  }
  s.platform->send("agree acc-demo-owner");
  if (!s.platform->wait_line("SIGNED_IN", kShowLimit)) {
    s.error = "the QR login did not complete";
    return false;
  }
  // The web storage keeps the session a moment after it is written.
  g_usleep(3 * G_USEC_PER_SEC);
  app.stop();
  if (!start_to(s.remembered_home, kRememberedShown)) {
    s.error = "a start after the login did not show the remembered account";
    return false;
  }
  return true;
}

bool prepare() {
  auto& s = setup();
  s.root = lumo::bench::use_private_xdg_dirs("lumo-bench-sign-in");
  if (s.root.empty()) {
    s.error = "no private folder under /tmp";
    return false;
  }
  s.signed_out_home = s.root + "/signed-out";
  s.remembered_home = s.root + "/remembered";
  g_mkdir_with_parents(s.signed_out_home.c_str(), 0700);
  g_mkdir_with_parents(s.remembered_home.c_str(), 0700);
  s.platform = std::make_unique<LineChild>(
      std::vector<std::string>{LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) +
                                                    "/bench/startup/fixture/sign_in_platform.mjs"},
      std::map<std::string, std::string>{}, true);
  if (!s.platform->wait_line("READY", std::chrono::seconds(30))) {
    s.error = "the dev platform did not start";
    return false;
  }
  // Unmeasured first starts (database creation, disk and font caches).
  if (!page_load() || !start_to(s.signed_out_home, kQrShown)) {
    s.error = "the warm-up starts failed";
    return false;
  }
  return sign_in_remembered_home();
}

void run_manual(benchmark::State& state, const std::function<std::optional<double>()>& once) {
  lumo::bench::run_manual(state, setup().error, once, "a start did not report what it measures");
}

void BM_PageLoad(benchmark::State& state) {
  run_manual(state, page_load);
}

void BM_StartToQrCode(benchmark::State& state) {
  run_manual(state, [] { return start_to(setup().signed_out_home, kQrShown); });
}

void BM_StartToRememberedAccount(benchmark::State& state) {
  run_manual(state, [] { return start_to(setup().remembered_home, kRememberedShown); });
}

constexpr int kRuns = 5;
BENCHMARK(BM_PageLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(BM_StartToQrCode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(BM_StartToRememberedAccount)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRuns);

}  // namespace

int main(int argc, char** argv) {
  if (!prepare())
    std::fprintf(stderr, "sign-in benchmark set-up: %s\n", setup().error.c_str());
  const int status =
      lumo::bench::run_with_ratios(argc, argv,
                                   {{"BM_StartToQrCode", "BM_PageLoad", 1.5},
                                    {"BM_StartToRememberedAccount", "BM_PageLoad", 1.5}});
  setup().platform.reset();
  if (!setup().root.empty())
    g_spawn_command_line_sync(fmt::format("rm -rf {}", setup().root).c_str(), nullptr, nullptr,
                              nullptr, nullptr);
  return status;
}
