/*
 * Sets up an application core over the in-memory window system and turns the GLib main loop by
 * hand. The constructing thread is marked as the main thread; run_until turns the default context
 * until a condition holds, and the destructor relies on it while the pools stop.
 */
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "app_core.h"
#include "lumo/framework/memory_window_system.h"
#include "runtime/main_thread.h"

namespace lumo::framework {

MemoryApp::MemoryApp(Paths paths) : m_windows(std::make_shared<MemoryWindowSystem>()) {
  runtime::mark_main_thread();
  auto core = std::make_shared<AppCore>();
  core->paths = std::move(paths);
  core->window_system = m_windows;
  core->running = true;
  // Held weakly: the core holds the window system, so a strong reference back could keep both
  // alive.
  m_windows->events = [weak = std::weak_ptr<AppCore>(core)](const std::string& label,
                                                            const WindowEvent& event) {
    if (auto alive = weak.lock())
      alive->dispatch_window_event(label, event);
  };
  m_handle = core->handle();
}

void MemoryApp::add_window_config(WindowConfig config) const {
  core_of(m_handle)->context.windows.push_back(std::move(config));
}

void MemoryApp::on_window_event(
    std::function<void(const Window&, const WindowEvent&)> handler) const {
  core_of(m_handle)->window_event_handlers.push_back(std::move(handler));
}

// A worker may be waiting for the main thread: the loop turns until the pools have stopped.
MemoryApp::~MemoryApp() {
  AppCore& core = *core_of(m_handle);
  core.running = false;
  std::atomic<bool> stopped{false};
  // Shutdown gets its own thread because it blocks, while this one has to keep serving the loop.
  std::thread stopper([&] {
    core.pools.shutdown();
    stopped = true;
  });
  (void)run_until([&] { return stopped.load(); }, std::chrono::milliseconds::max());
  stopper.join();
  // Runs what is still queued while the core exists.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

bool MemoryApp::run_until(const std::function<bool()>& done,
                          std::chrono::milliseconds limit) const {
  // The cap keeps the sum from overflowing when the destructor passes milliseconds::max().
  const auto end = std::chrono::steady_clock::now() +
                   std::min<std::chrono::milliseconds>(limit, std::chrono::hours(24));
  // The condition comes before the deadline, so a zero limit still succeeds if it already holds.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end)
      return false;
    // Wakes at least every millisecond: work may be posted between two checks.
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(1000);
  }
  return true;
}

}  // namespace lumo::framework
