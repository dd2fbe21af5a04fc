// The window lookup of the window operations: a window by label, built again from its
// configuration entry when it no longer exists.
#pragma once

#include <memory>
#include <string>

#include "native/window/window_port.h"

namespace lumo::native::window {

// The window with the label; a configured window that no longer exists is built first (a new
// "main" gets its minimum size and is fitted to the work area, a new widget the focus).
Result<Window> get_window(AppPort& app, const std::string& label);

}  // namespace lumo::native::window
