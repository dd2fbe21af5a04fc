// The handlers that keep the application alive: window events of "main" and "widget", and the
// fire-and-forget tasks they start.
#pragma once

#include <cstdint>

#include "lumo/framework/app_handle.h"
#include "lumo/framework/events.h"

namespace lumo::app_lib {

void handle_window_event(const framework::AppHandle& app, const framework::Window& window,
                         const framework::WindowEvent& event);

// Runs the widget visibility rule on a worker, after `delay_ms` (0: at once).
void start_widget_visibility_sync_task(const framework::AppHandle& app, std::uint64_t delay_ms);
// The same, 160 ms later (after the main window lost the focus).
void schedule_widget_visibility_sync(const framework::AppHandle& app);

// Brings the main window forward from a worker (second launch, deep link, reopen).
void start_show_main_task(const framework::AppHandle& app);

}  // namespace lumo::app_lib
