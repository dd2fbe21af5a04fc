// Shared by the benchmarks that start the real application: a child whose standard output is
// read line by line, the page's time stamp on a forwarded front-end line, a private home, and
// benchmarks timed by what each run reports.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace lumo::bench {

inline std::int64_t wall_ms() {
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

  // Reads on until the child closes its output (it ended, and nothing it started holds that
  // output open) or `timeout` passes.
  void wait_for_end(std::chrono::seconds timeout) {
    // no line holds a newline: this reads every line until the end or the time-out
    (void)wait_line(std::string(1, '\n'), timeout);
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
inline std::optional<std::int64_t> page_stamp(const std::string& line) {
  const auto at = line.find("] [");
  if (at == std::string::npos)
    return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(line.c_str() + at + 3, &end, 10);
  if (end == line.c_str() + at + 3 || *end != ']')
    return std::nullopt;
  return value;
}

// A private home for the application (its data, settings, logs and web storage live there).
inline std::map<std::string, std::string> home_env(const std::string& home) {
  return {{"HOME", home},
          {"XDG_DATA_HOME", home + "/.local/share"},
          {"XDG_CONFIG_HOME", home + "/.config"},
          {"XDG_CACHE_HOME", home + "/.cache"},
          {"XDG_STATE_HOME", home + "/.local/state"},
          {"LUMO_LOG_DIR", ""},
          {"LUMO_DATA_DIR", ""}};
}

// Runs `once` for each iteration and takes the milliseconds it answers as the iteration's time;
// the benchmark is skipped with `setup_error` when the set-up failed, and with `failure` when a
// run answers nothing.
inline void run_manual(benchmark::State& state, const std::string& setup_error,
                       const std::function<std::optional<double>()>& once, const char* failure) {
  if (!setup_error.empty()) {
    state.SkipWithError(setup_error.c_str());
    return;
  }
  for (auto _ : state) {
    const auto ms = once();
    if (!ms) {
      state.SkipWithError(failure);
      return;
    }
    state.SetIterationTime(*ms / 1000.0);
  }
}

}  // namespace lumo::bench
