// The library's main thread: the thread that runs the GLib default main context.
#pragma once

#include <functional>

namespace lumo::call_core::mainloop {

// True on the process's initial thread, and on any thread that currently owns the default
// main context. Work posted from such a thread and then waited for would never run.
[[nodiscard]] bool is_main_thread();

// Queues `task` on the default main context. Tasks posted from one thread run in the order of
// posting. Never waits; safe from any thread.
void post(std::function<void()> task);

// Runs `task` at once on the main thread, otherwise posts it without waiting.
void run_or_post(std::function<void()> task);

}  // namespace lumo::call_core::mainloop
