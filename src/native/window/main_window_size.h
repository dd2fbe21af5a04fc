// The main window's active minimum size (floor 892 x 800 logical), the front end's size
// request, the restore-size repair and the fit into the monitor's work area.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "native/window/window_geometry.h"
#include "native/window/window_port.h"

namespace lumo::native::window {

[[nodiscard]] LogicalSize get_active_main_window_min_size(const WindowState& state);
// Stores the floored (and GTK-range clamped) pair and returns it; the latest request wins.
LogicalSize set_active_main_window_min_size(WindowState& state, double width, double height);

Result<void> apply_main_window_min_size(const Window& window);
// Applies the active minimum to "main" when it exists.
Result<void> sync_existing_main_window_min_size(AppPort& app);

Result<void> ensure_main_window_logical_size(const Window& window, double min_width,
                                             double min_height, double target_width,
                                             double target_height);

// The monitor's work area in the window's logical units, or none without a monitor.
Result<std::optional<LogicalSize>> resolve_current_monitor_outer_logical_work_area_size(
    const Window& window, double scale_factor);
// The restore-size repair, then the fit below; `done` runs once the window manager carried out
// what was asked (or the wait ran out).
void repair_main_window_after_restore(Window window, Done done);

// Keeps the window inside its monitor's work area. `done` gets true when the window was moved
// or resized, once it reports the new bounds (or the wait ran out); it runs on the calling
// thread when nothing had to move.
using FitDone = std::function<void(Result<bool>)>;
void fit_main_window_to_work_area(Window window, FitDone done);

}  // namespace lumo::native::window
