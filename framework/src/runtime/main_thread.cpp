/*
 * Hands functions to the main thread as one-shot sources on the default GLib context. Until
 * mark_main_thread has run, on_main_thread is false on every thread, so run_or_post_to_main
 * queues.
 */
#include "runtime/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace lumo::framework::runtime {
namespace {

std::atomic<std::thread::id> g_main_thread{};

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
  delete static_cast<Task*>(data);
}

}  // namespace

void mark_main_thread() {
  g_main_thread.store(std::this_thread::get_id());
}

bool on_main_thread() {
  return g_main_thread.load() == std::this_thread::get_id();
}

void post_to_main(std::function<void()> fn) {
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority and would wait behind default-priority events.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  // GLib calls delete_task when the source is destroyed, so the Task is freed even if it never
  // ran.
  g_source_set_callback(source, run_task, new Task(std::move(fn)), delete_task);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void run_or_post_to_main(std::function<void()> fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  post_to_main(std::move(fn));
}

}  // namespace lumo::framework::runtime
