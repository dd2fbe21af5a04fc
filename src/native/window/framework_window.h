// The window port of one framework window: what the window code asks goes to framework::Window,
// whichever window system is behind it (GTK, or windows in memory in the tests).
#pragma once

#include <memory>

#include "lumo/framework/app_handle.h"
#include "native/window/window_port.h"

namespace lumo::native::window {

// The port of `window`, with the window code's state `state` of the application `app`.
[[nodiscard]] std::shared_ptr<WindowPort> make_framework_window_port(
    const framework::AppHandle& app, std::shared_ptr<WindowState> state, framework::Window window);
// The same with the application's own window state.
[[nodiscard]] std::shared_ptr<WindowPort> make_framework_window_port(
    const framework::AppHandle& app, framework::Window window);

}  // namespace lumo::native::window
