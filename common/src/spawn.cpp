/*
 * Starts programs through posix_spawnp, either collecting both output streams under a time limit
 * until the program ends, or leaving it to run in a session of its own. Both paths queue
 * redirections, build attributes and pass them to one shared helper, which adds the closing of
 * higher descriptors as the last action. The order matters: the child carries out file actions in
 * the order they were added, so redirections from pipe ends must be queued before that helper
 * runs.
 */
#include "lumo/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "lumo/unique_fd.h"

extern char** environ;

namespace lumo::spawn {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::string error_text(int code) {
  return std::strerror(code);
}

// Owns the C action list; copying is deleted because two owners would destroy the same object
// twice.
class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&m_actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
  posix_spawn_file_actions_t* get() { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions;
};

class Attributes {
 public:
  // Setting the flags replaces the whole flag word, so extra_flags is joined with the two signal
  // flags here; without those two, the mask and defaults would be ignored.
  explicit Attributes(short extra_flags) {
    ::posix_spawnattr_init(&m_attributes);
    // The child starts with no blocked signal and SIGPIPE at its default, whatever the calling
    // thread has set up for itself.
    sigset_t none;
    sigset_t defaults;
    ::sigemptyset(&none);
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigmask(&m_attributes, &none);
    ::posix_spawnattr_setsigdefault(&m_attributes, &defaults);
    ::posix_spawnattr_setflags(
        &m_attributes,
        static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra_flags));
  }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  ~Attributes() { ::posix_spawnattr_destroy(&m_attributes); }
  posix_spawnattr_t* get() { return &m_attributes; }

 private:
  posix_spawnattr_t m_attributes;
};

// pipe2 sets close-on-exec at creation, leaving no gap in which a program started by another
// thread could inherit an end and hold the stream open.
Result<std::array<UniqueFd, 2>> close_on_exec_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return fail(error_text(errno));
  return std::array<UniqueFd, 2>{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

Result<pid_t> spawn(const std::vector<std::string>& argv, FileActions& actions,
                    Attributes& attributes) {
  if (argv.empty() || argv.front().empty())
    return fail(std::string("no program to start"));
  // Whatever this process holds, the child starts with standard input, output and error only.
  ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  // Holds pointers into argv's strings, so argv must stay unchanged until posix_spawnp returns;
  // the list has to end with a null pointer.
  std::vector<char*> raw;
  raw.reserve(argv.size() + 1);
  for (const auto& item : argv)
    raw.push_back(const_cast<char*>(item.c_str()));
  raw.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so errno is not consulted here.
  const int failed =
      ::posix_spawnp(&pid, raw.front(), actions.get(), attributes.get(), raw.data(), environ);
  if (failed != 0)
    return fail(argv.front() + ": " + error_text(failed));
  return pid;
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

int remaining_ms(SteadyClock::time_point deadline) {
  // The cast drops fractions: 0.9 ms left gives 0, and poll then checks once without waiting.
  // Negative values are cut to 0 because poll takes a negative timeout as endless.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool Output::exited_zero() const {
  // A program ended by a signal fails the first test, so its status bits are not read as an exit
  // code.
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

Result<Output> run(const std::vector<std::string>& argv, std::chrono::milliseconds time_limit) {
  auto out_pipe = close_on_exec_pipe();
  if (!out_pipe)
    return fail(std::move(out_pipe.error()));
  auto err_pipe = close_on_exec_pipe();
  if (!err_pipe)
    return fail(std::move(err_pipe.error()));
  auto& [out_read, out_write] = *out_pipe;
  auto& [err_read, err_write] = *err_pipe;

  // The dup2 copies lack close-on-exec and survive into the program, while the original pipe ends
  // close when it starts.
  FileActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), STDERR_FILENO);
  Attributes attributes(0);
  auto pid = spawn(argv, actions, attributes);
  if (!pid)
    return fail(std::move(pid.error()));
  // While this process holds a write end, the matching read cannot report end of file, so both go
  // before the loop.
  out_write.reset();
  err_write.reset();

  // Fixed once, so steady output does not extend the limit.
  const auto deadline = SteadyClock::now() + time_limit;
  Output output;
  std::array<char, 4096> buffer{};
  // poll skips negative descriptors. A finished stream is therefore marked with -1 here, while its
  // UniqueFd keeps ownership and closes it later.
  std::array<pollfd, 2> wanted{pollfd{out_read.get(), POLLIN, 0},
                               pollfd{err_read.get(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&output.out, &output.err};
  while (wanted[0].fd >= 0 || wanted[1].fd >= 0) {
    const int ready = ::poll(wanted.data(), wanted.size(), remaining_ms(deadline));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0) {
      kill_and_reap(*pid);
      return fail(ready == 0 ? argv.front() + ": did not end in time"
                             : argv.front() + ": " + error_text(errno));
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      // revents may hold POLLHUP without POLLIN; the read below then returns 0 and marks the
      // stream as finished.
      if (wanted[i].fd < 0 || wanted[i].revents == 0)
        continue;
      const ssize_t n = ::read(wanted[i].fd, buffer.data(), buffer.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      if (n <= 0)
        wanted[i].fd = -1;
      else
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
    }
  }

  // Both streams are closed: the program has ended or is about to.
  for (;;) {
    const pid_t done = ::waitpid(*pid, &output.wait_status, 0);
    if (done == *pid)
      return output;
    if (errno != EINTR)
      return fail(argv.front() + ": " + error_text(errno));
  }
}

Result<pid_t> start_detached(const std::vector<std::string>& argv) {
  FileActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Attributes attributes(POSIX_SPAWN_SETSID);
  auto pid = spawn(argv, actions, attributes);
  if (!pid)
    return pid;
  // Reaped when it ends; when this process ends first, init takes it over.
  std::thread([child = *pid] {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

}  // namespace lumo::spawn
