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

  // Ends the runtime: later spawns are ignored, pending timers are cancelled, and work that has
  // not started is dropped (destroyed unrun, so whatever it would have answered learns that it
  // never will: a promise it held is broken). Running tasks are waited for up to `grace`; true
  // when all of them have finished. On false they still run, on threads this object no longer
  // waits for, and the caller should end the process rather than return through static
  // destructors under them.
  bool shutdown(std::chrono::milliseconds grace = std::chrono::milliseconds::max());

 private:
  struct Pools;
  std::shared_ptr<Pools> m_pools;
};

}  // namespace lumo::framework::runtime
