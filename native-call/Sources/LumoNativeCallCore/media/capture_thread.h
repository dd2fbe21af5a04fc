// A capturer's own thread: runs one step after another until stopped. Paced steps wait for
// the next frame time; a step that blocks on a device returns within its own poll time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace lumo::call_core::media {

class CaptureThread {
 public:
  CaptureThread() = default;
  CaptureThread(const CaptureThread&) = delete;
  CaptureThread& operator=(const CaptureThread&) = delete;
  ~CaptureThread() { stop(); }

  // `step` returns false to end the thread early. With a positive `fps` the steps are paced
  // at that rate; with 0 the step paces itself.
  void start(int fps, std::function<bool()> step) {
    stop();
    m_stopping = false;
    m_thread = std::thread([this, fps, step = std::move(step)] {
      const auto period =
          fps > 0 ? std::chrono::microseconds(1'000'000 / fps) : std::chrono::microseconds(0);
      auto next = std::chrono::steady_clock::now();
      while (!m_stopping.load()) {
        if (!step()) {
          return;
        }
        if (fps <= 0) {
          continue;
        }
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) {
          next = now;  // late: no burst to catch up
        }
        std::unique_lock lock(m_mutex);
        m_wake.wait_until(lock, next, [this] { return m_stopping.load(); });
      }
    });
  }

  // Returns once the step no longer runs. Called from the step itself (the last owner of a
  // track let go on this thread), it only asks the thread to end.
  void stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    if (!m_thread.joinable()) {
      return;
    }
    if (m_thread.get_id() == std::this_thread::get_id()) {
      m_thread.detach();
    } else {
      m_thread.join();
    }
  }

  [[nodiscard]] bool stopping() const { return m_stopping.load(); }

 private:
  std::thread m_thread;
  std::atomic<bool> m_stopping{false};
  std::mutex m_mutex;
  std::condition_variable m_wake;
};

}  // namespace lumo::call_core::media
