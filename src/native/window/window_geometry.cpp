#include "native/window/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumo::native::window {
namespace {

constexpr double kInt32Min = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double kInt32Max = static_cast<double>(std::numeric_limits<std::int32_t>::max());
constexpr double kUint32Max = static_cast<double>(std::numeric_limits<std::uint32_t>::max());

double clamp_gtk_length(double value) {
  return std::min(value, kLargestGtkLength);
}

}  // namespace

double max_or_other(double a, double b) {
  if (std::isnan(a))
    return b;
  if (std::isnan(b))
    return a;
  return std::max(a, b);
}

double min_or_other(double a, double b) {
  if (std::isnan(a))
    return b;
  if (std::isnan(b))
    return a;
  return std::min(a, b);
}

LogicalSize floored_min_size(double width, double height) {
  return {clamp_gtk_length(max_or_other(width, kMinWidthFloor)),
          clamp_gtk_length(max_or_other(height, kMinHeightFloor))};
}

double next_logical_length(double target, double min, double current) {
  if (std::isnan(target) || target > 0)
    return clamp_gtk_length(max_or_other(target, min));
  return current;
}

LogicalSize resolve_restore_logical_size(std::optional<LogicalSize> work_area, double width,
                                         double height, LogicalSize min) {
  LogicalSize size{width, height};
  if (width < min.width || height < min.height) {
    size = {kRestoreFallbackWidth, kRestoreFallbackHeight};
  }
  if (work_area) {
    size = {min_or_other(size.width, work_area->width),
            min_or_other(size.height, work_area->height)};
  }
  return {max_or_other(size.width, min.width), max_or_other(size.height, min.height)};
}

std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

FittedBounds fit_bounds_to_work_area(std::int32_t x, std::int32_t y, std::uint32_t width,
                                     std::uint32_t height, WorkArea area) {
  const std::uint32_t fitted_width = std::min(width, area.size.width);
  const std::uint32_t fitted_height = std::min(height, area.size.height);
  auto room = [](std::uint32_t whole, std::uint32_t part) {
    const std::uint32_t rest = whole - part;
    return static_cast<std::int32_t>(std::min<std::uint32_t>(
        rest, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
  };
  // A free room beyond 2^31 - 1 still saturates the sum at the signed limit.
  const std::int32_t max_x = saturating_add(area.position.x, room(area.size.width, fitted_width));
  const std::int32_t max_y = saturating_add(area.position.y, room(area.size.height, fitted_height));
  return {std::clamp(x, area.position.x, max_x), std::clamp(y, area.position.y, max_y),
          fitted_width, fitted_height};
}

PhysicalSize inner_size_for_outer(PhysicalSize outer, PhysicalSize current_outer,
                                  PhysicalSize current_inner) {
  auto axis = [](std::uint32_t target, std::uint32_t frame, std::uint32_t content) {
    const std::uint32_t chrome = frame > content ? frame - content : 0;
    const std::uint32_t inner = target > chrome ? target - chrome : 0;
    return std::max<std::uint32_t>(inner, 1);
  };
  return {axis(outer.width, current_outer.width, current_inner.width),
          axis(outer.height, current_outer.height, current_inner.height)};
}

std::int32_t to_position_coordinate(double value) {
  if (std::isnan(value))
    return 0;
  const double rounded = std::round(value);  // halves away from zero
  if (rounded <= kInt32Min)
    return std::numeric_limits<std::int32_t>::min();
  if (rounded >= kInt32Max)
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

std::uint32_t to_unsigned_length(double value) {
  if (std::isnan(value))
    return 0;
  const double rounded = std::round(value);
  if (rounded <= 0)
    return 0;
  if (rounded >= kUint32Max)
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

std::string_view to_text(WidgetVisibilityAction action) {
  return action == WidgetVisibilityAction::Show ? "Show" : "Hide";
}

WidgetVisibilityAction widget_visibility_action(bool manually_hidden, bool session_enabled,
                                                bool main_visible, bool main_minimized) {
  if (manually_hidden || !session_enabled || (main_visible && !main_minimized)) {
    return WidgetVisibilityAction::Hide;
  }
  return WidgetVisibilityAction::Show;
}

std::optional<std::string> badge_label(std::uint32_t count) {
  if (count == 0)
    return std::nullopt;
  if (count > 99)
    return std::string("99+");
  return std::to_string(count);
}

nlohmann::ordered_json to_json(const ContentLayoutInset& inset) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["top"] = inset.top;
  out["right"] = inset.right;
  out["bottom"] = inset.bottom;
  out["left"] = inset.left;
  return out;
}

}  // namespace lumo::native::window
