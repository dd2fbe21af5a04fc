#include "runtime/thread_pools.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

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

// The blocking pool: plain threads over one queue of our own, so that shutdown can take the
// queued tasks out and drop them at once instead of leaving them behind running ones.
class BlockingPool {
 public:
  explicit BlockingPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i)
      m_threads.emplace_back([this] { serve(); });
  }
  ~BlockingPool() {
    stop();
    join();
  }
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping)
        return;
      m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
  }

  // Refuses new tasks and drops the queued ones; running tasks go on.
  void stop() {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
      dropped.swap(m_queue);
    }
    m_wake.notify_all();
    dropped.clear();  // outside the lock: a task's destructor may post or answer
  }

  void join() {
    for (auto& thread : m_threads) {
      if (thread.joinable())
        thread.join();
    }
  }

 private:
  void serve() {
    while (true) {
      std::function<void()> task;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
          return;
        task = std::move(m_queue.front());
        m_queue.pop_front();
      }
      run_guarded(task);
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_queue;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace

struct ThreadPools::Pools {
  Pools(std::size_t workers, std::size_t blocking) : workers(workers), blocking(blocking) {}
  asio::thread_pool workers;
  BlockingPool blocking;
  std::atomic<bool> stopped{false};
  std::mutex timers_mutex;
  // Pending timers and their tasks, by id. The wait's handler holds neither: a task that keeps
  // the owner of these pools alive is dropped at shutdown instead of outliving it in a handler
  // that never runs.
  struct Timer {
    std::shared_ptr<asio::steady_timer> timer;
    std::function<void()> task;
  };
  std::map<std::uint64_t, Timer> timers;
  std::uint64_t next_timer = 1;
  // Worker tasks not started yet, by id; the posted handler holds only the id. A stopped pool
  // never runs what is still queued, and keeps it until the pool goes: a task holding the owner
  // of these pools would keep both alive, so shutdown drops them here.
  std::mutex queued_mutex;
  std::map<std::uint64_t, std::function<void()>> queued;
  std::uint64_t next_task = 1;

  void drop_queued() {
    std::map<std::uint64_t, std::function<void()>> dropped;
    {
      std::lock_guard lock(queued_mutex);
      dropped.swap(queued);
    }
    dropped.clear();  // outside the lock: a task's destructor may post or answer
  }
};

ThreadPools::ThreadPools(std::size_t workers, std::size_t blocking)
    : m_pools(std::make_shared<Pools>(workers, blocking)) {}

ThreadPools::~ThreadPools() {
  shutdown();
}

void ThreadPools::spawn(std::function<void()> task) {
  if (m_pools->stopped)
    return;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(m_pools->queued_mutex);
    // Checked again under the lock shutdown drops the queue under (see `queued`).
    if (m_pools->stopped)
      return;
    id = m_pools->next_task++;
    m_pools->queued.emplace(id, std::move(task));
  }
  Pools* pools = m_pools.get();
  asio::post(pools->workers, [pools, id] {
    std::function<void()> taken;
    {
      std::lock_guard lock(pools->queued_mutex);
      auto found = pools->queued.find(id);
      if (found == pools->queued.end())
        return;
      taken = std::move(found->second);
      pools->queued.erase(found);
    }
    run_guarded(taken);
  });
}

void ThreadPools::spawn_blocking(std::function<void()> task) {
  if (m_pools->stopped)
    return;
  m_pools->blocking.post(std::move(task));
}

void ThreadPools::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (m_pools->stopped)
    return;
  auto timer = std::make_shared<asio::steady_timer>(m_pools->workers.get_executor(), delay);
  std::uint64_t id = 0;
  {
    std::lock_guard lock(m_pools->timers_mutex);
    // Checked again under the lock shutdown cancels under: a timer added after shutdown has
    // cleared them would keep its task, and whatever the task holds, for good.
    if (m_pools->stopped)
      return;
    id = m_pools->next_timer++;
    m_pools->timers.emplace(id, Pools::Timer{timer, std::move(task)});
  }
  Pools* pools = m_pools.get();
  timer->async_wait([pools, id](const std::error_code& error) {
    Pools::Timer taken;
    {
      std::lock_guard lock(pools->timers_mutex);
      auto found = pools->timers.find(id);
      if (found == pools->timers.end())
        return;
      taken = std::move(found->second);
      pools->timers.erase(found);
    }
    if (!error && !pools->stopped)
      run_guarded(taken.task);
  });
}

bool ThreadPools::shutdown(std::chrono::milliseconds grace) {
  if (m_pools->stopped.exchange(true))
    return true;
  {
    std::lock_guard lock(m_pools->timers_mutex);
    for (const auto& [id, timer] : m_pools->timers)
      timer.timer->cancel();
  }
  // Blocking work first: dropping its queue breaks the promises that worker tasks wait on.
  m_pools->blocking.stop();
  m_pools->workers.stop();

  // The joins run on a thread of their own that keeps the pools alive, so that the wait can end
  // at the grace period while a task that never returns still has its pool under it.
  std::promise<void> joined;
  auto done = joined.get_future();
  std::thread joiner([pools = m_pools, joined = std::move(joined)]() mutable {
    pools->blocking.join();
    pools->workers.join();
    {
      std::lock_guard lock(pools->timers_mutex);
      pools->timers.clear();
    }
    pools->drop_queued();
    joined.set_value();
  });
  const bool finished = grace == std::chrono::milliseconds::max() ||
                        done.wait_for(grace) == std::future_status::ready;
  if (finished) {
    joiner.join();
    return true;
  }
  joiner.detach();
  return false;
}

}  // namespace lumo::framework::runtime
