#include "runtime/thread_pools.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <set>

namespace lumo::framework::runtime {
namespace {

// A task that throws must not take its worker thread (and the process) down.
void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lumo runtime: task failed: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "lumo runtime: task failed\n");
  }
}

}  // namespace

struct ThreadPools::Pools {
  Pools(std::size_t workers, std::size_t blocking) : workers(workers), blocking(blocking) {}
  asio::thread_pool workers;
  asio::thread_pool blocking;
  std::atomic<bool> stopped{false};
  std::mutex timers_mutex;
  std::set<std::shared_ptr<asio::steady_timer>> timers;
};

ThreadPools::ThreadPools(std::size_t workers, std::size_t blocking)
    : m_pools(std::make_unique<Pools>(workers, blocking)) {}

ThreadPools::~ThreadPools() {
  shutdown();
}

void ThreadPools::spawn(std::function<void()> task) {
  if (m_pools->stopped)
    return;
  asio::post(m_pools->workers, [task = std::move(task)] { run_guarded(task); });
}

void ThreadPools::spawn_blocking(std::function<void()> task) {
  if (m_pools->stopped)
    return;
  asio::post(m_pools->blocking, [task = std::move(task)] { run_guarded(task); });
}

void ThreadPools::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (m_pools->stopped)
    return;
  auto timer = std::make_shared<asio::steady_timer>(m_pools->workers.get_executor(), delay);
  {
    std::lock_guard lock(m_pools->timers_mutex);
    m_pools->timers.insert(timer);
  }
  Pools* pools = m_pools.get();
  timer->async_wait([pools, timer, task = std::move(task)](const std::error_code& error) {
    {
      std::lock_guard lock(pools->timers_mutex);
      pools->timers.erase(timer);
    }
    if (!error && !pools->stopped)
      run_guarded(task);
  });
}

void ThreadPools::shutdown() {
  if (m_pools->stopped.exchange(true))
    return;
  {
    std::lock_guard lock(m_pools->timers_mutex);
    for (const auto& timer : m_pools->timers)
      timer->cancel();
  }
  m_pools->workers.stop();
  m_pools->blocking.stop();
  m_pools->workers.join();
  m_pools->blocking.join();
  std::lock_guard lock(m_pools->timers_mutex);
  m_pools->timers.clear();
}

}  // namespace lumo::framework::runtime
