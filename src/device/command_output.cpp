#include "device/command_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace lumo::device {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (m_fd >= 0)
      ::close(m_fd);
    m_fd = -1;
  }
  [[nodiscard]] int get() const { return m_fd; }

 private:
  int m_fd = -1;
};

class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&m_actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
  posix_spawn_file_actions_t* get() { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&m_attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&m_attributes); }
  posix_spawnattr_t* get() { return &m_attributes; }

 private:
  posix_spawnattr_t m_attributes;
};

using SteadyClock = std::chrono::steady_clock;

int remaining_ms(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Waits for the child to end before the deadline; kills it when it does not.
std::optional<int> wait_for_exit(pid_t pid, SteadyClock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return status;
    if (done < 0 && errno != EINTR)
      return std::nullopt;
    if (SteadyClock::now() >= deadline) {
      kill_and_reap(pid);
      return std::nullopt;
    }
    const timespec pause{0, 5'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

// Length of the longest valid prefix of a UTF-8 sequence starting at bytes[0] (0 for a byte
// that cannot start one), and whether that prefix is a whole character.
std::pair<std::size_t, bool> utf8_sequence(std::string_view bytes) {
  const auto b = static_cast<unsigned char>(bytes[0]);
  if (b < 0x80)
    return {1, true};
  std::size_t needed = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    needed = 1;
  } else if (b == 0xE0) {
    needed = 2, low = 0xA0;
  } else if (b == 0xED) {
    needed = 2, high = 0x9F;
  } else if (b >= 0xE1 && b <= 0xEF) {
    needed = 2;
  } else if (b == 0xF0) {
    needed = 3, low = 0x90;
  } else if (b >= 0xF1 && b <= 0xF3) {
    needed = 3;
  } else if (b == 0xF4) {
    needed = 3, high = 0x8F;
  } else {
    return {0, false};
  }
  std::size_t length = 1;
  for (; length <= needed; ++length) {
    if (length >= bytes.size())
      return {length, false};
    const auto c = static_cast<unsigned char>(bytes[length]);
    if (c < low || c > high)
      return {length, false};
    low = 0x80;
    high = 0xBF;
  }
  return {length, true};
}

// Decodes the code point of a valid sequence.
char32_t code_point(std::string_view sequence) {
  const auto b = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1)
    return b;
  char32_t value = b & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i)
    value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return value;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto [length, whole] = utf8_sequence(bytes);
    if (whole) {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    } else {
      // A maximal invalid prefix (at least one byte) becomes one replacement character.
      out.append(kReplacement);
      bytes.remove_prefix(length == 0 ? 1 : length);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto [length, whole] = utf8_sequence(bytes);
    if (!whole)
      return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string_view trim_whitespace(std::string_view text) {
  while (!text.empty()) {
    const auto [length, whole] = utf8_sequence(text);
    if (!whole || !is_white_space(code_point(text.substr(0, length))))
      break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Step back to the start of the last character.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    const auto last = text.substr(start);
    const auto [length, whole] = utf8_sequence(last);
    if (!whole || length != last.size() || !is_white_space(code_point(last)))
      break;
    text.remove_suffix(last.size());
  }
  return text;
}

std::optional<std::string> command_output(const std::string& program,
                                          const std::vector<std::string>& args,
                                          std::chrono::milliseconds time_limit) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    return std::nullopt;
  Fd read_end(pipe_fds[0]);
  Fd write_end(pipe_fds[1]);

  SpawnActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  // The tool starts with no blocked signals and SIGPIPE at its default, whatever the calling
  // thread has set up for itself.
  SpawnAttributes attributes;
  sigset_t none;
  sigset_t defaults;
  ::sigemptyset(&none);
  ::sigemptyset(&defaults);
  ::sigaddset(&defaults, SIGPIPE);
  ::posix_spawnattr_setsigmask(attributes.get(), &none);
  ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
  ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(),
                     environ) != 0)
    return std::nullopt;
  write_end.reset();

  const auto deadline = SteadyClock::now() + time_limit;
  std::string output;
  char buffer[4096];
  for (;;) {
    pollfd wanted{read_end.get(), POLLIN, 0};
    const int ready = ::poll(&wanted, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0) {
      kill_and_reap(pid);
      return std::nullopt;
    }
    const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    output.append(buffer, static_cast<std::size_t>(n));
  }

  const auto status = wait_for_exit(pid, deadline);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    return std::nullopt;

  const std::string decoded = decode_utf8_lossy(output);
  const std::string_view trimmed = trim_whitespace(decoded);
  if (trimmed.empty())
    return std::nullopt;
  return std::string(trimmed);
}

}  // namespace lumo::device
