/*
 * Converts a selection and its annotations from view points to pixels of the cropped image, and
 * derives a view's starting state. confirm_state drives the conversion: it closes the text draft,
 * gets the pixel rectangle, maps the annotations against it and hands both to finish. The pixel
 * rectangle must come first, because Mapping and scale_rect clamp to its rounded size. The scale
 * is the one initial_view_state stored from overlay_scale.
 */
#include "screenshot_overlay/overlay_result.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

#include "screenshot_overlay/overlay_shared.h"
#include "screenshot_overlay/overlay_text.h"

namespace lumo::screenshot_overlay {
namespace {

using screenshot::ScreenshotAnnotationPoint;
using screenshot::ScreenshotAnnotationRect;

// The rasteriser's accepted ranges.
constexpr double kMinStroke = 1;
constexpr double kMaxStroke = 128;
constexpr double kMinFont = 8;
constexpr double kMaxFont = 128;
constexpr double kMinBlock = 2;
constexpr double kMaxBlock = 128;

ScreenshotCommandError invalid_rect() {
  return ScreenshotCommandError::make("invalidRect", "invalid screenshot selection");
}

// Clamping comes first because converting a double outside the integer's range is undefined
// behaviour.
std::uint32_t to_u32(double v) {
  return static_cast<std::uint32_t>(
      std::clamp(v, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

// NaN fails the comparison with zero, so only finite positive values pass.
bool usable(double v) {
  return v > 0 && std::isfinite(v);
}

// origin and far are the selection's corners in view points, while the crop sizes are in pixels.
// Rounding can make the crop a little larger or smaller than the selection times scale, so both
// are kept.
struct Mapping {
  Point origin;
  Point far;
  double scale;
  double crop_width;
  double crop_height;
  double selection_width;
  double selection_height;

  // Points outside the selection are pulled to its edge before scaling: with x from 100 to 300 and
  // scale 2, 350 becomes 300 and then 400.
  [[nodiscard]] Point clamped(ScreenshotAnnotationPoint p) const {
    return {(std::clamp(p.x, origin.x, far.x) - origin.x) * scale,
            (std::clamp(p.y, origin.y, far.y) - origin.y) * scale};
  }
  // A point may lie on the crop's far edge itself. A width of 10.2 at scale 2 puts that edge at
  // 20.4, and a crop of 20 pixels limits it to 20.
  [[nodiscard]] ScreenshotAnnotationPoint path_point(ScreenshotAnnotationPoint p) const {
    const Point c = clamped(p);
    return {std::min(c.x, crop_width), std::min(c.y, crop_height)};
  }
  // Unlike a path point, a text corner must stay on the last pixel: in a crop 400 wide the limit
  // is 399. The max calls keep the limits from going negative below one pixel.
  [[nodiscard]] ScreenshotAnnotationPoint text_point(ScreenshotAnnotationPoint p) const {
    const Point c = clamped(p);
    return {std::min(std::min(c.x, std::max(selection_width * scale - 1, 0.0)),
                     std::max(crop_width, 1.0) - 1),
            std::min(std::min(c.y, std::max(selection_height * scale - 1, 0.0)),
                     std::max(crop_height, 1.0) - 1)};
  }
  [[nodiscard]] ScreenshotAnnotationRect rect(const ScreenshotAnnotationRect& r) const {
    const Rect mapped =
        scale_rect({r.x, r.y, r.width, r.height}, origin, crop_width, crop_height, scale);
    return {mapped.x, mapped.y, mapped.width, mapped.height};
  }
  [[nodiscard]] double size(double v, double low, double high) const {
    return std::clamp(v * scale, low, high);
  }
};

}  // namespace

Result<ScreenshotSelectionRect, ScreenshotCommandError> logical_rect_to_pixel_rect(
    const Rect& rect, std::uint32_t image_width, std::uint32_t image_height, double scale) {
  if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
      !std::isfinite(rect.height) || rect.width <= 0 || rect.height <= 0 || !usable(scale))
    return fail(invalid_rect());
  const double w = image_width;
  const double h = image_height;
  const double left = std::max(std::round(rect.x * scale), 0.0);
  const double top = std::max(std::round(rect.y * scale), 0.0);
  // The test uses rounded edges, so x 99.6 at scale 1 in a 100-pixel image is refused. An image
  // without width or height is refused here too.
  if (left >= w || top >= h)
    return fail(invalid_rect());
  // The size is rounded on its own and added to the rounded start: x 10.3 and width 20.4 at scale
  // 2 give 21 and 41, so right is 62.
  const double right = std::min(left + std::max(std::round(rect.width * scale), 1.0), w);
  const double bottom = std::min(top + std::max(std::round(rect.height * scale), 1.0), h);
  const double pw = std::round(right - left);
  const double ph = std::round(bottom - top);
  if (pw <= 0 || ph <= 0)
    return fail(invalid_rect());
  return ScreenshotSelectionRect{to_u32(left), to_u32(top), to_u32(pw), to_u32(ph)};
}

Rect scale_rect(const Rect& r, Point origin, double crop_width, double crop_height, double scale) {
  auto axis = [scale](double start, double length, double o, double extent) {
    const double a = (start - o) * scale;
    const double x0 = std::clamp(a, 0.0, extent);
    const double x1 = std::clamp(a + length * scale, x0, extent);
    // A rectangle wholly past the far edge has zero length by now, so it is widened to one pixel
    // and moved back: in an extent of 400 it becomes start 399, length 1.
    const double w = std::min(std::max(x1 - x0, 1.0), extent);
    return std::pair{std::min(x0, extent - w), w};
  };
  const auto [x, w] = axis(r.x, r.width, origin.x, crop_width);
  const auto [y, h] = axis(r.y, r.height, origin.y, crop_height);
  return {x, y, w, h};
}

std::vector<ScreenshotAnnotation> map_annotations(const std::vector<ScreenshotAnnotation>& items,
                                                  const Rect& selection, double scale,
                                                  const ScreenshotSelectionRect& pixel_rect) {
  const Mapping m{{selection.x, selection.y},
                  {selection.x + selection.width, selection.y + selection.height},
                  scale,
                  static_cast<double>(pixel_rect.width),
                  static_cast<double>(pixel_rect.height),
                  selection.width,
                  selection.height};
  std::vector<ScreenshotAnnotation> mapped;
  mapped.reserve(items.size());
  for (const ScreenshotAnnotation& item : items) {
    mapped.push_back(std::visit(
        [&m](const auto& value) -> ScreenshotAnnotation {
          using T = std::decay_t<decltype(value)>;
          // Copying first carries over the fields that need no mapping.
          T out = value;
          if constexpr (std::is_base_of_v<ScreenshotAnnotation::Path, T>) {
            for (auto& p : out.points)
              p = m.path_point(p);
            out.stroke_width = m.size(value.stroke_width, kMinStroke, kMaxStroke);
          } else if constexpr (std::is_same_v<T, ScreenshotAnnotation::Rectangle>) {
            out.rect = m.rect(value.rect);
            out.stroke_width = m.size(value.stroke_width, kMinStroke, kMaxStroke);
          } else if constexpr (std::is_same_v<T, ScreenshotAnnotation::Text>) {
            out.point = m.text_point(value.point);
            out.font_size = m.size(value.font_size, kMinFont, kMaxFont);
          } else {
            // Whatever type is left must have rect and block_size, or the visit does not compile.
            out.rect = m.rect(value.rect);
            out.block_size = m.size(value.block_size, kMinBlock, kMaxBlock);
          }
          return ScreenshotAnnotation{std::move(out)};
        },
        item.value));
  }
  return mapped;
}

bool confirm_state(OverlayViewState& state, bool send) {
  // Must run before the history is mapped, or text still being typed would be missing from the
  // answer.
  commit_text_draft(state);
  if (!state.selection)
    return false;
  auto pixel_rect = logical_rect_to_pixel_rect(*state.selection, state.image_width,
                                               state.image_height, state.scale);
  if (!pixel_rect) {
    state.selection.reset();
    state.toolbar.reset();
    return false;
  }
  NativeScreenshotOverlayResponse::Confirmed confirmed{
      send ? screenshot::NativeScreenshotOverlayAction::Send
           : screenshot::NativeScreenshotOverlayAction::Preview,
      state.display_id, *pixel_rect,
      map_annotations(state.history.items, *state.selection, state.scale, *pixel_rect)};
  // The view (and this state) may be freed while the windows close: nothing reads it after.
  finish(state.shared, {std::move(confirmed)});
  return true;
}

double overlay_scale(std::uint32_t image_width, std::uint32_t image_height, double frame_width,
                     double frame_height, double scale_factor) {
  const double sx = frame_width > 0 ? image_width / frame_width : 0;
  const double sy = frame_height > 0 ? image_height / frame_height : 0;
  // The axes are averaged because they can differ slightly: 2.0 and 2.002 give 2.001. A frame side
  // of zero makes its ratio 0, which usable refuses, leaving the other axis to decide.
  if (usable(sx) && usable(sy))
    return (sx + sy) * 0.5;
  if (usable(sx))
    return sx;
  if (usable(sy))
    return sy;
  if (usable(scale_factor))
    return scale_factor;
  return 1.0;
}

std::optional<std::size_t> match_display(const std::vector<ScreenshotSessionDisplay>& displays,
                                         std::uint32_t screen_number, std::size_t screen_index) {
  const std::string number = std::to_string(screen_number);
  for (std::size_t i = 0; i < displays.size(); ++i) {
    if (displays[i].id == number)
      return i;
  }
  // Reached only after every id has failed to match, so an id match later in the list still beats
  // the index.
  if (screen_index < displays.size())
    return screen_index;
  return std::nullopt;
}

OverlayViewState initial_view_state(const ScreenshotSessionDisplay& display,
                                    const NativeScreenshotOverlayLabels& labels, bool allow_send,
                                    std::shared_ptr<OverlayShared> shared, double frame_width,
                                    double frame_height) {
  // Fields not set below keep their defaults: no selection, no tool, no open popup and an empty
  // history.
  OverlayViewState state;
  state.display_id = display.id;
  state.labels = labels;
  state.image = display.image;
  state.shared = std::move(shared);
  state.scale =
      overlay_scale(display.width, display.height, frame_width, frame_height, display.scale_factor);
  state.image_width = display.width;
  state.image_height = display.height;
  state.allow_send = allow_send;
  state.bounds = {0, 0, frame_width, frame_height};
  return state;
}

}  // namespace lumo::screenshot_overlay
