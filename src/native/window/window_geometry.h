// Pure geometry and rules of the window code: no window, no display, no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "native/window/window_port.h"

namespace lumo::native::window {

// Outer size given to a restored window that had become smaller than the minimum (logical).
inline constexpr double kRestoreFallbackWidth = 1280;
inline constexpr double kRestoreFallbackHeight = 800;
// Two logical lengths count as equal when they differ by no more than this (2^-52).
inline constexpr double kSizeTolerance = 2.220446049250313e-16;
// GTK takes sizes as int: nothing larger is stored or requested.
inline constexpr double kLargestGtkLength = 2147483647.0;

// max/min that return the other operand when one of them is NaN.
[[nodiscard]] double max_or_other(double a, double b);
[[nodiscard]] double min_or_other(double a, double b);

// The active minimum a request (width, height) leads to: each axis at least its floor (NaN gives
// the floor) and at most the largest length GTK takes.
[[nodiscard]] LogicalSize floored_min_size(double width, double height);

// One axis of "ensure_main_window_size": a positive or NaN target becomes max(target, min)
// (NaN gives min), a non-positive one keeps the current length. Clamped to the GTK range.
[[nodiscard]] double next_logical_length(double target, double min, double current);

// The logical outer size a restored main window should have.
[[nodiscard]] LogicalSize resolve_restore_logical_size(std::optional<LogicalSize> work_area,
                                                       double width, double height,
                                                       LogicalSize min);

struct WorkArea {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const WorkArea&) const = default;
};

struct FittedBounds {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const FittedBounds&) const = default;
};

// Shrinks a window to the work area and pushes it inside (physical pixels).
[[nodiscard]] FittedBounds fit_bounds_to_work_area(std::int32_t x, std::int32_t y,
                                                   std::uint32_t width, std::uint32_t height,
                                                   WorkArea area);

// The inner size that gives `outer` once the frame (outer - inner of the window now, 0 when
// negative) is added back: per axis outer - chrome, 0 when negative, then at least 1.
[[nodiscard]] PhysicalSize inner_size_for_outer(PhysicalSize outer, PhysicalSize current_outer,
                                                PhysicalSize current_inner);

// Round half away from zero, then saturate into the signed 32-bit range; NaN gives 0.
[[nodiscard]] std::int32_t to_position_coordinate(double value);
// Round half away from zero, then saturate into 0..4294967295; NaN gives 0.
[[nodiscard]] std::uint32_t to_unsigned_length(double value);
[[nodiscard]] std::int32_t saturating_add(std::int32_t a, std::int32_t b);

enum class WidgetVisibilityAction { Show, Hide };
[[nodiscard]] std::string_view to_text(WidgetVisibilityAction action);

// Hide when the user hid the widget, when no session allows it, or while the main window is on
// screen (visible and not minimized); otherwise show.
[[nodiscard]] WidgetVisibilityAction widget_visibility_action(bool manually_hidden,
                                                              bool session_enabled,
                                                              bool main_visible,
                                                              bool main_minimized);

// The dock badge text: none for 0, the count for 1 to 99, "99+" above.
[[nodiscard]] std::optional<std::string> badge_label(std::uint32_t count);

// The framework measures it (the web view inside the window's content area).
using ContentLayoutInset = framework::ContentInset;
// {"top", "right", "bottom", "left"} in that order.
[[nodiscard]] nlohmann::ordered_json to_json(const ContentLayoutInset& inset);

}  // namespace lumo::native::window
