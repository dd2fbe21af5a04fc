// The main thread: the one that runs the GLib main loop and makes every GTK/WebKit call.
#pragma once

#include <functional>

namespace lumo::framework::runtime {

// Called once by App::run on the thread that becomes the main thread.
void mark_main_thread();
[[nodiscard]] bool on_main_thread();

// Queues fn on the default GLib main context and returns at once (also on the main thread).
void post_to_main(std::function<void()> fn);

// Runs fn at once when on the main thread, else queues it.
void run_or_post_to_main(std::function<void()> fn);

}  // namespace lumo::framework::runtime
