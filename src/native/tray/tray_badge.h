// The tray's unread badge, drawn pixel by pixel into an RGBA image: a white ring, a red disc in
// the upper right corner and the count as white seven-segment figures ("1" to "9", then "9+").
// No font: every figure is a handful of filled rectangles.
//
// Geometry is integer arithmetic on the image's own width and height, so any icon size works;
// all drawing is clipped to the image.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace lumo::native::tray {

// Width x height pixels, row by row from the top, 4 bytes per pixel: R, G, B, A.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  bool operator==(const RgbaImage&) const = default;
};

using Rgba = std::array<std::uint8_t, 4>;

inline constexpr Rgba kWhite{255, 255, 255, 255};
inline constexpr Rgba kBadgeRed{0xE8, 0x40, 0x26, 0xFF};

// Where the badge goes on a w x h image.
struct BadgeGeometry {
  std::int32_t radius = 0;
  std::int32_t margin_x = 0;
  std::int32_t margin_y = 0;
  std::int32_t centre_x = 0;
  std::int32_t centre_y = 0;
};
[[nodiscard]] BadgeGeometry badge_geometry(std::uint32_t width, std::uint32_t height);

// Every pixel within `radius` of (cx, cy) takes `colour` (overwritten, not blended). A negative
// radius draws nothing.
void fill_circle(RgbaImage& image, std::int32_t cx, std::int32_t cy, std::int32_t radius,
                 Rgba colour);
// The rectangle in opaque white; an empty or negative extent draws nothing.
void fill_rect(RgbaImage& image, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height);

// Draws the badge for `count` (above 0) into the image.
void draw_unread_badge(RgbaImage& image, std::uint32_t count);

// What the badge for `count` shows: 0 for no badge, the count up to 9, and 10 for "9+" (every
// larger count draws the same badge).
[[nodiscard]] constexpr std::uint32_t badge_figure(std::uint32_t count) {
  return count > 9 ? 10 : count;
}

}  // namespace lumo::native::tray
