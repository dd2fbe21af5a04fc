// The window system of real GTK top-level windows (see window_ops.h).
#pragma once

#include <memory>

#include "app_core.h"
#include "lumo/framework/window_system.h"

namespace lumo::framework::gtk {

// `core` owns the result and outlives it.
[[nodiscard]] std::shared_ptr<WindowSystem> make_gtk_window_system(AppCore& core);

}  // namespace lumo::framework::gtk
