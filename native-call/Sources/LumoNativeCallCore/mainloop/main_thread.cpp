#include "mainloop/main_thread.h"

#include <glib.h>
#include <sys/types.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <utility>

namespace lumo::call_core::mainloop {
namespace {

// Our own FIFO behind a std::mutex, so that the hand-over from a posting thread to the main
// thread is ordered by a lock every race detector understands; GLib only gets a wake-up.
class Dispatcher {
 public:
  void post(std::function<void()> task) {
    bool schedule = false;
    {
      std::lock_guard lock(m_mutex);
      m_pending.push_back(std::move(task));
      schedule = !m_scheduled;
      m_scheduled = true;
    }
    if (schedule) {
      GSource* source = g_idle_source_new();
      g_source_set_priority(source, G_PRIORITY_DEFAULT);
      g_source_set_callback(source, &Dispatcher::dispatch, nullptr, nullptr);
      g_source_attach(source, g_main_context_default());
      g_source_unref(source);
    }
  }

  static Dispatcher& instance() {
    // Never destroyed: posted work may still arrive while the process exits.
    static auto* dispatcher = new Dispatcher();
    return *dispatcher;
  }

 private:
  // Reaches the dispatcher through the static, not through GLib's callback data, so that its
  // construction is ordered by the static's guard for every thread.
  static gboolean dispatch(gpointer) {
    auto* self = &instance();
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(self->m_mutex);
      batch.swap(self->m_pending);
      self->m_scheduled = false;
    }
    for (auto& task : batch) {
      task();
    }
    return G_SOURCE_REMOVE;
  }

  std::mutex m_mutex;
  std::deque<std::function<void()>> m_pending;
  bool m_scheduled = false;
};

Dispatcher& dispatcher() {
  return Dispatcher::instance();
}

}  // namespace

bool is_main_thread() {
  return gettid() == getpid() || g_main_context_is_owner(g_main_context_default());
}

void post(std::function<void()> task) {
  dispatcher().post(std::move(task));
}

void run_or_post(std::function<void()> task) {
  if (is_main_thread()) {
    task();
  } else {
    post(std::move(task));
  }
}

}  // namespace lumo::call_core::mainloop
