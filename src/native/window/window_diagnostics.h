// The window code's diagnostic lines: "[window-state]", "[window-min-size]" and
// "[WidgetPosition]", with the text forms of their values. The formatters are pure; the log_*
// operations query the window, never fail and never change it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "native/window/window_port.h"

namespace lumo::native::window {

inline constexpr std::string_view kLogTarget = "app_lib::native::window";

// Shortest decimal that reads back to the same double, without exponent, without a decimal
// point when integral: 892, 1.5, 0.1, 1000000000000000000000; NaN, inf, -inf.
[[nodiscard]] std::string format_float(double value);

// 1440x900 or "unavailable".
[[nodiscard]] std::string format_optional_size(const std::optional<PhysicalSize>& size);
// (-1440, 25) or "unavailable".
[[nodiscard]] std::string format_optional_position(const std::optional<PhysicalPosition>& position);
[[nodiscard]] std::string format_optional_bool(const std::optional<bool>& value);
[[nodiscard]] std::string format_optional_scale_factor(const std::optional<double>& scale);

// A member whose query failed is absent.
struct WindowSizeSnapshot {
  std::optional<PhysicalSize> inner_size;
  std::optional<PhysicalSize> outer_size;
  std::optional<double> scale_factor;
};

// Queries inner size, outer size and scale factor, in that order.
[[nodiscard]] WindowSizeSnapshot collect_window_size_snapshot(const Window& window);

// "[window-min-size] phase=… label=… target_min_width=… target_min_height=… inner_size=…
// outer_size=… scale_factor=…".
[[nodiscard]] std::string format_window_diagnostics_log(std::string_view phase,
                                                        std::string_view label,
                                                        double target_min_width,
                                                        double target_min_height,
                                                        const WindowSizeSnapshot& snapshot);

struct WindowStateRecord {
  std::optional<bool> is_fullscreen;
  std::optional<bool> is_maximized;
  std::optional<bool> is_minimized;
  std::optional<bool> is_visible;
  std::optional<PhysicalPosition> outer_position;
  WindowSizeSnapshot snapshot;
  std::optional<PhysicalPosition> work_area_position;
  std::optional<PhysicalSize> work_area_size;
};

// "[window-state] phase=… label=… is_fullscreen=… … work_area_size=…".
[[nodiscard]] std::string format_window_state_log(std::string_view phase, std::string_view label,
                                                  const WindowStateRecord& record);

// The window's current monitor, else the primary one, else none (failed queries count as none).
[[nodiscard]] std::optional<Monitor> monitor_for_diagnostics(const Window& window);

void log_window_state(std::string_view phase, const Window& window);
// The window's sizes beside the active minimum of the main window, whichever window is passed.
void log_window_diagnostics(std::string_view phase, const Window& window);
// The widget's placement, visibility and manual-hide preference; "window=missing" without one.
void log_widget_window_state(std::string_view phase, AppPort& app);

}  // namespace lumo::native::window
