// The asynchronous runtime: a worker pool for commands and background tasks, a separate pool
// for blocking work, and timers.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace lumo::framework::runtime {

class ThreadPools {
 public:
  ThreadPools(std::size_t workers, std::size_t blocking);
  ~ThreadPools();
  ThreadPools(const ThreadPools&) = delete;
  ThreadPools& operator=(const ThreadPools&) = delete;

  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> task);
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);

  // Drops queued work that has not started, waits for running tasks and pending timers to be
  // cancelled. Later spawns are ignored.
  void shutdown();

 private:
  struct Pools;
  std::unique_ptr<Pools> m_pools;
};

}  // namespace lumo::framework::runtime
