// Operations on a window by label (main thread). Each fails with a text when the window does
// not exist.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_core.h"
#include "lumo/result.h"

namespace lumo::framework::gtk {

Result<void> window_show(AppCore& core, const std::string& label);
Result<void> window_hide(AppCore& core, const std::string& label);
Result<void> window_close(AppCore& core, const std::string& label);
Result<void> window_destroy(AppCore& core, const std::string& label);
Result<void> window_minimize(AppCore& core, const std::string& label);
Result<void> window_unminimize(AppCore& core, const std::string& label);
Result<void> window_maximize(AppCore& core, const std::string& label);
Result<void> window_unmaximize(AppCore& core, const std::string& label);
Result<void> window_set_focus(AppCore& core, const std::string& label);
Result<void> window_set_title(AppCore& core, const std::string& label, const std::string& title);
Result<void> window_set_resizable(AppCore& core, const std::string& label, bool resizable);
Result<void> window_set_skip_taskbar(AppCore& core, const std::string& label, bool skip);
Result<bool> window_is_skip_taskbar(AppCore& core, const std::string& label);
Result<void> window_set_always_on_top(AppCore& core, const std::string& label, bool on_top);
Result<void> window_set_min_size(AppCore& core, const std::string& label,
                                 std::optional<LogicalSize> size);
Result<void> window_set_max_size(AppCore& core, const std::string& label,
                                 std::optional<LogicalSize> size);
Result<void> window_set_size(AppCore& core, const std::string& label, LogicalSize size);
Result<void> window_set_position(AppCore& core, const std::string& label,
                                 PhysicalPosition position);
Result<void> window_set_outer_bounds(AppCore& core, const std::string& label,
                                     PhysicalPosition position, PhysicalSize size);
Result<void> window_center(AppCore& core, const std::string& label);
Result<void> window_start_dragging(AppCore& core, const std::string& label);
Result<PhysicalPosition> window_outer_position(AppCore& core, const std::string& label);
Result<PhysicalPosition> window_inner_position(AppCore& core, const std::string& label);
Result<PhysicalSize> window_outer_size(AppCore& core, const std::string& label);
Result<PhysicalSize> window_inner_size(AppCore& core, const std::string& label);
Result<std::string> window_title(AppCore& core, const std::string& label);

// Flags read from GTK: visible, minimized, maximized, fullscreen, focused, decorated,
// resizable, always on top, closable, maximizable, minimizable ("is_*" commands).
using framework::WindowFlag;
Result<bool> window_flag(AppCore& core, const std::string& label, WindowFlag flag);

Result<double> window_scale_factor(AppCore& core, const std::string& label);
Result<std::optional<Monitor>> window_current_monitor(AppCore& core, const std::string& label);
Result<void> window_open_devtools(AppCore& core, const std::string& label);
Result<std::uintptr_t> window_native_handle(AppCore& core, const std::string& label);
Result<void> window_add_accelerator(AppCore& core, const std::string& label,
                                    const std::string& accelerator, std::function<void()> action);
Result<ContentInset> window_content_inset(AppCore& core, const std::string& label);

// The inset of a web view at `view` (its origin and size, in the content area's coordinates)
// inside a content area of `width` x `height`: each distance at least 0.
[[nodiscard]] ContentInset content_inset_of(int width, int height, GdkRectangle view);

}  // namespace lumo::framework::gtk
