// The handlers that keep the application alive: window events of "main" and "widget", and the
// fire-and-forget tasks they start.
#pragma once

#include "lumo/framework/app_handle.h"
#include "lumo/framework/events.h"

namespace lumo::app_lib {

void handle_window_event(const framework::AppHandle& app, const framework::Window& window,
                         const framework::WindowEvent& event);

// Brings the main window forward from a worker (second launch, deep link, reopen).
void start_show_main_task(const framework::AppHandle& app);

}  // namespace lumo::app_lib
