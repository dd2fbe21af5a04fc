// From a view's selection and annotations in view points to the command's answer in image
// pixels, and the choices made when the overlays open: which display a screen shows and at what
// scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lumo/result.h"
#include "screenshot/screenshot_records.h"
#include "screenshot_overlay/overlay_state.h"

namespace lumo::screenshot_overlay {

using screenshot::ScreenshotCommandError;
using screenshot::ScreenshotSelectionRect;
using screenshot::ScreenshotSessionDisplay;

// The view rectangle as a pixel rectangle of the image: invalidRect
// "invalid screenshot selection" when it is empty, the scale unusable or the rectangle starts at
// or past the image's far edge.
Result<ScreenshotSelectionRect, ScreenshotCommandError> logical_rect_to_pixel_rect(
    const Rect& rect, std::uint32_t image_width, std::uint32_t image_height, double scale);

// An annotation rectangle in view points as crop pixels: at least one pixel wide and high, inside
// the crop.
[[nodiscard]] Rect scale_rect(const Rect& rect, Point origin, double crop_width, double crop_height,
                              double scale);

// The annotations as crop pixels of `pixel_rect`, in order. Sizes are kept in the ranges the
// rasteriser accepts (font 8–128, stroke 1–128, block 2–128).
[[nodiscard]] std::vector<ScreenshotAnnotation> map_annotations(
    const std::vector<ScreenshotAnnotation>& items, const Rect& selection, double scale,
    const ScreenshotSelectionRect& pixel_rect);

// Commits the text draft, then delivers the confirmed selection through `finish`: true when it
// was delivered (the view may be gone then), false without a selection or with one that is not
// a pixel rectangle (the selection and toolbar are then dropped).
bool confirm_state(OverlayViewState& state, bool send);

// Image pixels per view point for a display shown on a screen of `frame_width` × `frame_height`.
[[nodiscard]] double overlay_scale(std::uint32_t image_width, std::uint32_t image_height,
                                   double frame_width, double frame_height, double scale_factor);

// The display a screen shows: the first whose id is the screen's number in decimal, else the one
// at the screen's index, else none.
[[nodiscard]] std::optional<std::size_t> match_display(
    const std::vector<ScreenshotSessionDisplay>& displays, std::uint32_t screen_number,
    std::size_t screen_index);

// A fresh state for one view.
[[nodiscard]] OverlayViewState initial_view_state(const ScreenshotSessionDisplay& display,
                                                  const NativeScreenshotOverlayLabels& labels,
                                                  bool allow_send,
                                                  std::shared_ptr<OverlayShared> shared,
                                                  double frame_width, double frame_height);

}  // namespace lumo::screenshot_overlay
