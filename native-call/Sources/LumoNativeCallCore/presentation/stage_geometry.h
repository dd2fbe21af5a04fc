// The arithmetic of the stages: page rectangles into the reference view, tile rectangles and
// the badges of a tile.
#pragma once

#include <optional>

#include "presentation/view_layer.h"
#include "protocol/records.h"

namespace lumo::call_core::presentation {

// Nearest whole number, halves away from zero.
[[nodiscard]] double round_half_away(double value);

// A page area (CSS pixels of a viewport) in the reference view's space: scaled by the
// reference's size over the viewport, each max taking its lower bound for NaN, and the top
// edge measured from the reference's top (y flipped for an unflipped reference).
[[nodiscard]] Rect page_rect_in_reference(double x, double y, double width, double height,
                                          double viewport_width, double viewport_height,
                                          const ReferenceGeometry& reference);

// The same rectangle in the content view's space.
[[nodiscard]] Rect page_rect_in_content(double x, double y, double width, double height,
                                        double viewport_width, double viewport_height,
                                        const ReferenceGeometry& reference);

// A tile's rectangle from its stored frame: x, y at least 0, sizes at least 1, made whole.
[[nodiscard]] Rect tile_rect(const protocol::NativeCallCoreCameraStageFrame& frame);

// The badges as a new tile has them, before the first update.
[[nodiscard]] NativeCallCoreCameraOverlayViews new_camera_overlay();
// The update of a tile w x h from its frame.
void update_camera_overlay(NativeCallCoreCameraOverlayViews& overlay, double width, double height,
                           const protocol::NativeCallCoreCameraStageFrame& frame);

inline constexpr Colour kGreen{0x34 / 255.0, 0xC7 / 255.0, 0x59 / 255.0, 1};
inline constexpr Colour kRed{0xFF / 255.0, 0x3B / 255.0, 0x30 / 255.0, 1};
inline constexpr Colour kGray{0x80 / 255.0, 0x80 / 255.0, 0x80 / 255.0, 1};
inline constexpr Colour kBlack{0, 0, 0, 1};
inline constexpr Colour kWhite{1, 1, 1, 1};

[[nodiscard]] constexpr Colour with_alpha(Colour colour, double alpha) {
  colour.alpha = alpha;
  return colour;
}

}  // namespace lumo::call_core::presentation
