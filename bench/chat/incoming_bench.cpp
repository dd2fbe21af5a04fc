// Incoming messages in the real application: 1,000 message Creates pushed to one room until the
// chat store has applied the last one to its room row (the page's own log line of it), beside a
// bare WebKitGTK page that receives the same burst over socket.io and appends each text as a
// text node, in one run, against the dev platform on the port the build's front end talks to.
//
//   lumo_bench_chat_incoming [--benchmark_filter=...]
//
// A run's time is the page's time stamp of the last message (the application's forwarded log
// line, the bare page's report) less the platform's clock when the burst began; all three read
// the same wall clock.
#include <fmt/format.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app_child.h"
#include "ratio_reporter.h"

namespace {

using lumo::bench::home_env;
using lumo::bench::LineChild;
using lumo::bench::page_stamp;

constexpr int kMessages = 1000;
constexpr auto kLimit = std::chrono::seconds(120);
const std::string kSecretary = "acc-demo-agent";
const std::string kOwner = "acc-demo-owner";
const std::string kRoom = "room-svc-active-05";
const std::string kQrShown = "[LoginPage] QR code shown";
const std::string kRoomsLoaded = "[ChatListCounts][refresh-from-server-response]";

struct Setup {
  std::string root;
  std::unique_ptr<LineChild> platform;
  std::unique_ptr<LineChild> app;
  std::string owner_token;
  int runs = 0;
  std::string error;
};

Setup& setup() {
  static Setup s;
  return s;
}

// The platform's "BURST <ms>" after asking for a burst of `tag` to `account`.
std::optional<std::int64_t> burst(const std::string& account, const std::string& tag) {
  auto& s = setup();
  s.platform->send(fmt::format("burst {} {} {} {}", kMessages, account, kRoom, tag));
  const auto line = s.platform->wait_line("BURST ", kLimit);
  if (!line)
    return std::nullopt;
  return std::strtoll(line->c_str() + line->find("BURST ") + 6, nullptr, 10);
}

std::string next_tag(const char* kind) {
  return fmt::format("bench-{}-{}", kind, ++setup().runs);
}

std::optional<double> app_run() {
  auto& s = setup();
  const std::string tag = next_tag("app");
  const auto started = burst(kSecretary, tag);
  if (!started)
    return std::nullopt;
  const std::string last = fmt::format("\"messageId\":\"{}-{}\"", tag, kMessages);
  for (;;) {
    const auto line = s.app->wait_line("[ChatListCounts][message-apply]", kLimit);
    if (!line)
      return std::nullopt;
    if (line->find(last) == std::string::npos)
      continue;
    const auto stamp = page_stamp(*line);
    if (!stamp)
      return std::nullopt;
    return static_cast<double>(*stamp - *started);
  }
}

std::optional<double> bare_run() {
  auto& s = setup();
  const std::string tag = next_tag("bare");
  LineChild bare({LUMO_BENCH_BARE_LISTENER, s.owner_token, fmt::format("{}-{}", tag, kMessages)},
                 home_env(s.root + "/bare"));
  if (!bare.running() || !bare.wait_line("READY", kLimit))
    return std::nullopt;
  const auto started = burst(kOwner, tag);
  if (!started)
    return std::nullopt;
  const auto line = bare.wait_line("LAST ", kLimit);
  if (!line)
    return std::nullopt;
  return static_cast<double>(std::strtoll(line->c_str() + line->find("LAST ") + 5, nullptr, 10) -
                             *started);
}

bool prepare() {
  auto& s = setup();
  // The application's and the bare page's data, caches and settings live under /tmp, never in
  // the user's own folders.
  std::string root = "/tmp/lumo-bench-chat-XXXXXX";
  if (mkdtemp(root.data()) == nullptr) {
    s.error = "no private folder under /tmp";
    return false;
  }
  s.root = root;
  const std::string home = s.root + "/home";
  g_mkdir_with_parents(home.c_str(), 0700);
  g_mkdir_with_parents((s.root + "/bare").c_str(), 0700);
  s.platform = std::make_unique<LineChild>(
      std::vector<std::string>{LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) +
                                                    "/bench/chat/fixture/incoming_platform.mjs"},
      std::map<std::string, std::string>{}, true);
  if (!s.platform->wait_line("READY", std::chrono::seconds(30))) {
    s.error = "the dev platform did not start";
    return false;
  }
  s.platform->send("token " + kOwner);
  const auto token = s.platform->wait_line("TOKEN ", std::chrono::seconds(30));
  if (!token) {
    s.error = "no session for the bare listener";
    return false;
  }
  s.owner_token = token->substr(token->find("TOKEN ") + 6);
  s.app =
      std::make_unique<LineChild>(std::vector<std::string>{LUMO_BENCH_DESKTOP_APP}, home_env(home));
  if (!s.app->wait_line(kQrShown, kLimit)) {
    s.error = "the application did not show its QR code";
    return false;
  }
  s.platform->send("agree " + kSecretary);
  if (!s.platform->wait_line("SIGNED_IN", kLimit) || !s.app->wait_line(kRoomsLoaded, kLimit)) {
    s.error = "the secretary's rooms did not load";
    return false;
  }
  // Unmeasured first bursts (page code paths, database pages, caches).
  if (!app_run() || !bare_run()) {
    s.error = "the warm-up bursts did not arrive";
    return false;
  }
  return true;
}

void run_manual(benchmark::State& state, const std::function<std::optional<double>()>& once) {
  lumo::bench::run_manual(state, setup().error, once, "a burst did not report its last message");
}

void BM_BareSocketListener(benchmark::State& state) {
  run_manual(state, bare_run);
}

void BM_PushedCreatesToLastRow(benchmark::State& state) {
  run_manual(state, app_run);
}

constexpr int kRuns = 5;
BENCHMARK(BM_BareSocketListener)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(BM_PushedCreatesToLastRow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRuns);

}  // namespace

int main(int argc, char** argv) {
  if (!prepare())
    std::fprintf(stderr, "incoming benchmark set-up: %s\n", setup().error.c_str());
  const int status = lumo::bench::run_with_ratio(argc, argv, "BM_PushedCreatesToLastRow",
                                                 "BM_BareSocketListener", 3.0);
  setup().app.reset();
  setup().platform.reset();
  if (!setup().root.empty())
    g_spawn_command_line_sync(fmt::format("rm -rf {}", setup().root).c_str(), nullptr, nullptr,
                              nullptr, nullptr);
  return status;
}
