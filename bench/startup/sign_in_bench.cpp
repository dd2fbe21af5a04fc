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
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "bench_support.h"
#include "ratio_reporter.h"

namespace {

std::int64_t wall_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// A child with its standard output read line by line (and, when asked, its standard input
// written); stopped with SIGTERM.
class LineChild {
 public:
  LineChild(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            bool with_input = false) {
    int out[2];
    int in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || (with_input && pipe2(in, O_CLOEXEC) != 0))
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (with_input)
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    std::vector<char*> argv;
    for (const auto& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      const auto eq = text.find('=');
      if (eq != std::string::npos)
        merged[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [key, value] : env) {
      if (value.empty())
        merged.erase(key);
      else
        merged[key] = value;
    }
    std::vector<std::string> env_text;
    for (const auto& [key, value] : merged)
      env_text.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : env_text)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    m_spawned_ms = wall_ms();
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
      m_pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    m_out = out[0];
    if (with_input) {
      close(in[0]);
      m_in = in[1];
    }
  }

  LineChild(const LineChild&) = delete;
  LineChild& operator=(const LineChild&) = delete;
  ~LineChild() { stop(); }

  [[nodiscard]] bool running() const { return m_pid > 0; }
  [[nodiscard]] std::int64_t spawned_ms() const { return m_spawned_ms; }

  // The first line (from now on) that contains `needle`, or nothing when the child ends or
  // `timeout` passes first.
  std::optional<std::string> wait_line(const std::string& needle, std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (std::size_t end; (end = m_buffer.find('\n')) != std::string::npos;) {
        std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        if (line.find(needle) != std::string::npos)
          return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || m_out < 0)
        return std::nullopt;
      pollfd fd{m_out, POLLIN, 0};
      const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready <= 0)
        return std::nullopt;
      char chunk[8192];
      const ssize_t got = read(m_out, chunk, sizeof chunk);
      if (got <= 0) {
        close(m_out);
        m_out = -1;
        continue;
      }
      m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
  }

  void send(const std::string& line) {
    if (m_in < 0)
      return;
    const std::string text = line + "\n";
    if (write(m_in, text.data(), text.size()) < 0)
      std::fprintf(stderr, "cannot write to the child: %s\n", std::strerror(errno));
  }

  // SIGTERM (after closing its input), then waits for the child to end.
  void stop() {
    if (m_in >= 0) {
      close(m_in);
      m_in = -1;
    }
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      // Read on so that a child writing its last lines never blocks on a full pipe.
      while (m_out >= 0) {
        char chunk[8192];
        const ssize_t got = read(m_out, chunk, sizeof chunk);
        if (got > 0 || (got < 0 && errno == EINTR))
          continue;
        close(m_out);
        m_out = -1;
      }
      int status = 0;
      while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
      }
      m_pid = 0;
    }
    if (m_out >= 0) {
      close(m_out);
      m_out = -1;
    }
  }

 private:
  pid_t m_pid = 0;
  int m_out = -1;
  int m_in = -1;
  std::int64_t m_spawned_ms = 0;
  std::string m_buffer;
};

// The page's time stamp of a forwarded front-end line: "... [INFO] [<epoch ms>] [Module] text".
std::optional<std::int64_t> page_stamp(const std::string& line) {
  const auto at = line.find("] [");
  if (at == std::string::npos)
    return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(line.c_str() + at + 3, &end, 10);
  if (end == line.c_str() + at + 3 || *end != ']')
    return std::nullopt;
  return value;
}

constexpr auto kShowLimit = std::chrono::seconds(90);
const std::string kQrShown = "[LoginPage] QR code shown";
const std::string kRememberedShown = "[LoginPage] remembered account shown";

// A private home for the application (its data, settings, logs and web storage live there).
std::map<std::string, std::string> home_env(const std::string& home) {
  return {{"HOME", home},
          {"XDG_DATA_HOME", home + "/.local/share"},
          {"XDG_CONFIG_HOME", home + "/.config"},
          {"XDG_CACHE_HOME", home + "/.cache"},
          {"XDG_STATE_HOME", home + "/.local/state"},
          {"LUMO_LOG_DIR", ""},
          {"LUMO_DATA_DIR", ""}};
}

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
  if (!setup().error.empty()) {
    state.SkipWithError(setup().error.c_str());
    return;
  }
  for (auto _ : state) {
    const auto ms = once();
    if (!ms) {
      state.SkipWithError("a start did not report what it measures");
      return;
    }
    state.SetIterationTime(*ms / 1000.0);
  }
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
