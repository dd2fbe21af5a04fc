/*
 * Runs posted closures one at a time on a single detached worker thread. post appends to a
 * mutex-guarded deque and wakes the worker, which takes tasks in first-in, first-out order. State
 * is heap-allocated and not freed, because the worker goes on using it.
 */
#include "media/client_queue.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace lumo::call_core::media {

struct ClientQueue::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  std::thread::id thread_id;
};

ClientQueue::ClientQueue() : m_state(new State()) {
  std::thread worker([state = m_state] {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(state->mutex);
        state->wake.wait(lock, [&] { return !state->tasks.empty(); });
        task = std::move(state->tasks.front());
        state->tasks.pop_front();
      }
      // Runs with the mutex released, so a task may itself call post or is_client_thread without
      // deadlock.
      task();
    }
  });
  {
    std::lock_guard lock(m_state->mutex);
    m_state->thread_id = worker.get_id();
  }
  // Lives as long as the process; the queue is never torn down.
  worker.detach();
}

ClientQueue& ClientQueue::shared() {
  static auto* queue = new ClientQueue();
  return *queue;
}

void ClientQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(m_state->mutex);
    m_state->tasks.push_back(std::move(task));
  }
  m_state->wake.notify_one();
}

void ClientQueue::flush() {
  std::promise<void> done;
  auto future = done.get_future();
  // The marker runs after the tasks queued before it; on the client thread it would wait behind
  // the very task that is blocked here.
  post([&done] { done.set_value(); });
  future.wait();
}

bool ClientQueue::is_client_thread() const {
  std::lock_guard lock(m_state->mutex);
  return std::this_thread::get_id() == m_state->thread_id;
}

}  // namespace lumo::call_core::media
