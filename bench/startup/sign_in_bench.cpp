// Sign-in start-up of the real application: process start to the QR code drawn (no stored
// session) and to the remembered account drawn (a stored session), beside two floors, against
// the dev platform on the port the build's front end talks to:
//   the bare app page: a bare GTK window with a WebKitWebView (linked against GTK and WebKit
//     only) loading the application's own built index.html, process start to its load event;
//   the sandboxed bare app page: the same with its web process in WebKit's bubblewrap sandbox,
//     as the application starts its own (the sandbox's launch is paid by both);
//   the framework page: the cold-start benchmark's framework application loading its small
//     fixture page, process start to its load event.
//
//   lumo_bench_sign_in [--benchmark_filter=...]
//
// The five kinds of start run in alternated rounds (bare app page, sandboxed bare app page, QR
// code, remembered account, framework page; five rounds), each round printed with the load average
// when it began; each row of the table is the median of its kind's runs. The application's front
// end logs "QR code shown" and "remembered account shown" after the frame that shows them; the time
// of a run is the page's own time stamp on that line less the wall clock read just before the
// spawn.
#include <fmt/format.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Milliseconds from the spawn of a cold-start child to the load event it reports, or nothing.
std::optional<double> load_event_of(const std::vector<std::string>& args) {
  const auto run = lumo::bench::run_child(args);
  const std::string loaded_at = lumo::bench::tagged_line(run.out, "LOADED");
  if (loaded_at.empty())
    return std::nullopt;
  return static_cast<double>(std::stoll(loaded_at) - run.spawned_ns) / 1e6;
}

std::optional<double> page_load() {
  return load_event_of({lumo::bench::own_dir() + "lumo_bench_cold_start_app"});
}

std::optional<double> bare_app_page_load() {
  return load_event_of(
      {lumo::bench::own_dir() + "lumo_bench_cold_start_bare", LUMO_BENCH_FRONTEND_DIST});
}

std::optional<double> sandboxed_bare_app_page_load() {
  return load_event_of({lumo::bench::own_dir() + "lumo_bench_cold_start_bare", "--sandbox",
                        LUMO_BENCH_FRONTEND_DIST});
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
  if (!bare_app_page_load() || !sandboxed_bare_app_page_load() || !page_load() ||
      !start_to(s.signed_out_home, kQrShown)) {
    s.error = "the warm-up starts failed";
    return false;
  }
  return sign_in_remembered_home();
}

// One kind of start, timed in every round.
struct Kind {
  const char* name;
  std::function<std::optional<double>()> once;
  std::vector<double> ms;
};

std::vector<Kind>& kinds() {
  static std::vector<Kind> all = {
      {"bare app page", bare_app_page_load, {}},
      {"sandboxed bare page", sandboxed_bare_app_page_load, {}},
      {"QR code", [] { return start_to(setup().signed_out_home, kQrShown); }, {}},
      {"remembered account",
       [] { return start_to(setup().remembered_home, kRememberedShown); },
       {}},
      {"framework page", page_load, {}},
  };
  return all;
}

// The rounds, each kind once per round in the same order; a run that reports nothing ends them.
void run_rounds() {
  constexpr int kRounds = 5;
  std::printf("%-6s %10s", "round", "load avg");
  for (const auto& kind : kinds())
    std::printf(" %20s", kind.name);
  std::printf("   (milliseconds)\n");
  for (int round = 1; round <= kRounds; ++round) {
    std::printf("%-6d %10s", round, lumo::bench::load_average().c_str());
    for (auto& kind : kinds()) {
      const auto ms = kind.once();
      if (!ms) {
        std::printf("\n");
        setup().error = std::string("a start of the ") + kind.name + " did not report";
        return;
      }
      kind.ms.push_back(*ms);
      std::printf(" %20.1f", *ms);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
}

// The median of one kind's rounds, as one iteration.
void report_kind(benchmark::State& state, std::size_t index) {
  const Kind& kind = kinds()[index];
  lumo::bench::run_manual(
      state, setup().error,
      [&kind]() -> std::optional<double> {
        if (kind.ms.empty())
          return std::nullopt;
        return lumo::bench::median(kind.ms);
      },
      "no run of this kind");
  state.counters["runs"] = static_cast<double>(kind.ms.size());
}

void BM_BareAppPageLoad(benchmark::State& state) {
  report_kind(state, 0);
}

void BM_SandboxedBareAppPageLoad(benchmark::State& state) {
  report_kind(state, 1);
}

void BM_StartToQrCode(benchmark::State& state) {
  report_kind(state, 2);
}

void BM_StartToRememberedAccount(benchmark::State& state) {
  report_kind(state, 3);
}

void BM_PageLoad(benchmark::State& state) {
  report_kind(state, 4);
}

BENCHMARK(BM_BareAppPageLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SandboxedBareAppPageLoad)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_StartToQrCode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StartToRememberedAccount)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PageLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!prepare())
    std::fprintf(stderr, "sign-in benchmark set-up: %s\n", setup().error.c_str());
  else
    run_rounds();
  const int status = lumo::bench::run_with_ratios(
      argc, argv,
      {{"BM_StartToQrCode", "BM_BareAppPageLoad", 1.2},
       {"BM_StartToRememberedAccount", "BM_BareAppPageLoad", 1.2},
       {"BM_StartToQrCode", "BM_SandboxedBareAppPageLoad", 1.2},
       {"BM_StartToRememberedAccount", "BM_SandboxedBareAppPageLoad", 1.2},
       {"BM_StartToQrCode", "BM_PageLoad", 1.5},
       {"BM_StartToRememberedAccount", "BM_PageLoad", 1.5}});
  setup().platform.reset();
  if (!setup().root.empty())
    g_spawn_command_line_sync(fmt::format("rm -rf {}", setup().root).c_str(), nullptr, nullptr,
                              nullptr, nullptr);
  return status;
}
