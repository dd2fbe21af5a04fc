#include "lumo/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lumo/unique_fd.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The pipes a process holds, by inode.
std::set<ino_t> pipes_of(const std::string& pid) {
  std::set<ino_t> pipes;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + pid + "/fd", error)) {
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
      pipes.insert(info.st_ino);
  }
  return pipes;
}

// Another part of the process that keeps starting long-lived programs which keep every
// descriptor not marked close-on-exec, the way a library spawning with inherited descriptors
// does.
class InheritingSpawner {
 public:
  InheritingSpawner() {
    m_thread = std::thread([this] {
      while (!m_stop.load() && count() < 200) {
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char sleep_name[] = "sleep";
        char forever[] = "600";
        char* argv[] = {sleep_name, forever, nullptr};
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "sleep", &actions, nullptr, argv, environ) == 0) {
          std::lock_guard lock(m_mutex);
          m_children.push_back(pid);
        }
        ::posix_spawn_file_actions_destroy(&actions);
      }
    });
  }
  InheritingSpawner(const InheritingSpawner&) = delete;
  InheritingSpawner& operator=(const InheritingSpawner&) = delete;
  ~InheritingSpawner() {
    stop();
    for (const pid_t pid : m_children) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  void stop() {
    m_stop.store(true);
    if (m_thread.joinable())
      m_thread.join();
  }
  std::size_t count() {
    std::lock_guard lock(m_mutex);
    return m_children.size();
  }
  std::vector<pid_t> children() {
    std::lock_guard lock(m_mutex);
    return m_children;
  }

 private:
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<pid_t> m_children;
  std::thread m_thread;
};

TEST(Spawn, RunCompletesWhileOtherThreadsStartInheritingPrograms) {
  const std::set<ino_t> before = pipes_of("self");
  InheritingSpawner spawner;
  // At least 30 runs, and more until the other thread has started a few programs beside them
  // (on a busy machine it may be scheduled late); the bound ends a thread that starts none.
  for (int i = 0; i < 30 || (spawner.count() < 5 && i < 3000); ++i) {
    // The guard: a stream some child keeps open never ends and the run fails at the limit.
    const auto ran =
        lumo::spawn::run({"sh", "-c", "echo out-$0; echo err-$0 >&2", std::to_string(i)}, 30s);
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_TRUE(ran->exited_zero());
    EXPECT_EQ(ran->out, "out-" + std::to_string(i) + "\n");
    EXPECT_EQ(ran->err, "err-" + std::to_string(i) + "\n");
  }
  spawner.stop();
  ASSERT_GT(spawner.count(), 0U);
  for (const pid_t child : spawner.children()) {
    for (const ino_t pipe : pipes_of(std::to_string(child)))
      EXPECT_TRUE(before.contains(pipe)) << "child " << child << " holds a pipe of ours";
  }
}

TEST(Spawn, ChildrenHoldOnlyTheirStandardStreams) {
  // A descriptor someone forgot to mark close-on-exec.
  int leaky[2];
  ASSERT_EQ(::pipe(leaky), 0);
  lumo::UniqueFd leaky_read(leaky[0]);
  lumo::UniqueFd leaky_write(leaky[1]);
  const auto ran = lumo::spawn::run({"sh", "-c", "ls /proc/$$/fd"}, 30s);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->out, "0\n1\n2\n");

  const fs::path dir = fs::temp_directory_path() / ("lumo-spawn-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path report = dir / "report";
  const fs::path done = dir / "done";
  // The detached program writes what it holds, and in which session it runs, then says so.
  const auto started = lumo::spawn::start_detached(
      {"sh", "-c",
       "exec >\"$0\"; ls /proc/$$/fd; echo session $(ps -o sid= -p $$ | tr -d ' '); : >\"$1\"",
       report.string(), done.string()});
  ASSERT_TRUE(started) << started.error();
  // Its end is the event to wait for; the bound only keeps a broken run from hanging forever.
  for (int i = 0; i < 3000 && !fs::exists(done); ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(done));
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "0\n1\n2\nsession " + std::to_string(*started) + "\n");
  fs::remove_all(dir);
}

TEST(Spawn, FailuresAreValues) {
  struct Case {
    std::vector<std::string> argv;
    std::chrono::milliseconds limit;
    std::string error_part;
  };
  for (const auto& [argv, limit, error_part] : std::vector<Case>{
           {{"lumo-no-such-program-anywhere"}, 30s, "lumo-no-such-program-anywhere"},
           {{}, 30s, "no program"},
           {{"sleep", "600"}, 200ms, "did not end in time"},
       }) {
    const auto ran = lumo::spawn::run(argv, limit);
    ASSERT_FALSE(ran);
    EXPECT_NE(ran.error().find(error_part), std::string::npos) << ran.error();
  }
  const auto status = lumo::spawn::run({"sh", "-c", "exit 3"}, 30s);
  ASSERT_TRUE(status) << status.error();
  EXPECT_FALSE(status->exited_zero());
  EXPECT_EQ(WEXITSTATUS(status->wait_status), 3);
}

}  // namespace
