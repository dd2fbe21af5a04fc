#include "native/tray/tray_badge.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumo::native::tray {
namespace {

// Seven-segment figures: bit 0 is segment a (top), then b, c, d, e, f and g (middle).
enum Segment : std::uint8_t { A = 1, B = 2, C = 4, D = 8, E = 16, F = 32, G = 64 };
constexpr std::array<std::uint8_t, 10> kDigitSegments = {
    A | B | C | D | E | F,      // 0 (never drawn: a count of 0 has no badge)
    B | C,                      // 1
    A | B | D | E | G,          // 2
    A | B | C | D | G,          // 3
    B | C | F | G,              // 4
    A | C | D | F | G,          // 5
    A | C | D | E | F | G,      // 6
    A | B | C,                  // 7
    A | B | C | D | E | F | G,  // 8
    A | B | C | D | F | G,      // 9
};

// One figure's box: its left and top edge, width, height and stroke.
struct FigureBox {
  std::int32_t x0;
  std::int32_t y0;
  std::int32_t width;
  std::int32_t height;
  std::int32_t stroke;
};

void draw_figure(RgbaImage& image, const FigureBox& box, std::uint8_t segments) {
  const std::int32_t s = box.stroke;
  const std::int32_t half = box.height / 2;
  const std::int32_t ym = box.y0 + half - s / 2;
  const std::int32_t yb = box.y0 + box.height - s;
  const std::int32_t xr = box.x0 + box.width - s;
  const std::int32_t vh = half - s;
  if (segments & A)
    fill_rect(image, box.x0, box.y0, box.width, s);
  if (segments & B)
    fill_rect(image, xr, box.y0, s, vh);
  if (segments & C)
    fill_rect(image, xr, ym + s, s, vh);
  if (segments & D)
    fill_rect(image, box.x0, yb, box.width, s);
  if (segments & E)
    fill_rect(image, box.x0, ym + s, s, vh);
  if (segments & F)
    fill_rect(image, box.x0, box.y0, s, vh);
  if (segments & G)
    fill_rect(image, box.x0, ym, box.width, s);
}

// float -> int32, halves away from zero, saturating at the type's ends.
std::int32_t round_to_i32(float value) {
  const float rounded = std::round(value);
  if (rounded >= 2147483647.0f)
    return std::numeric_limits<std::int32_t>::max();
  if (rounded <= -2147483648.0f)
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

BadgeGeometry badge_geometry(std::uint32_t width, std::uint32_t height) {
  const auto w = static_cast<std::int32_t>(width);
  const auto h = static_cast<std::int32_t>(height);
  BadgeGeometry g;
  g.radius = round_to_i32(static_cast<float>(std::min(w, h)) * 0.16f);
  g.margin_x = std::max(w / 12, 6);
  g.margin_y = std::max(h / 12, 6);
  g.centre_x = w - g.margin_x - g.radius;
  g.centre_y = g.margin_y + g.radius;
  return g;
}

void fill_circle(RgbaImage& image, std::int32_t cx, std::int32_t cy, std::int32_t radius,
                 Rgba colour) {
  if (radius < 0)
    return;
  // 64-bit: the squares of image-sized distances overflow 32 bits.
  const std::int64_t r2 = static_cast<std::int64_t>(radius) * radius;
  const std::int64_t w = image.width;
  const std::int64_t h = image.height;
  const std::int64_t y_first = std::max<std::int64_t>(std::int64_t{cy} - radius, 0);
  const std::int64_t y_last = std::min<std::int64_t>(std::int64_t{cy} + radius, h - 1);
  for (std::int64_t y = y_first; y <= y_last; ++y) {
    const std::int64_t dy = y - cy;
    const std::int64_t x_first = std::max<std::int64_t>(std::int64_t{cx} - radius, 0);
    const std::int64_t x_last = std::min<std::int64_t>(std::int64_t{cx} + radius, w - 1);
    std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y * w) * 4;
    for (std::int64_t x = x_first; x <= x_last; ++x) {
      const std::int64_t dx = x - cx;
      if (dx * dx + dy * dy <= r2)
        std::copy(colour.begin(), colour.end(), row + static_cast<std::size_t>(x) * 4);
    }
  }
}

void fill_rect(RgbaImage& image, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height) {
  if (width <= 0 || height <= 0)
    return;
  const std::int64_t w = image.width;
  const std::int64_t h = image.height;
  const std::int64_t x_begin = std::max<std::int64_t>(x, 0);
  const std::int64_t x_end = std::min<std::int64_t>(w, std::int64_t{x} + width);
  const std::int64_t y_begin = std::max<std::int64_t>(y, 0);
  const std::int64_t y_end = std::min<std::int64_t>(h, std::int64_t{y} + height);
  if (x_begin >= x_end || y_begin >= y_end)
    return;
  for (std::int64_t row = y_begin; row < y_end; ++row) {
    std::uint8_t* begin = image.pixels.data() + static_cast<std::size_t>(row * w + x_begin) * 4;
    std::fill(begin, begin + static_cast<std::size_t>(x_end - x_begin) * 4, std::uint8_t{255});
  }
}

void draw_unread_badge(RgbaImage& image, std::uint32_t count) {
  const BadgeGeometry g = badge_geometry(image.width, image.height);
  const std::int32_t r = g.radius;
  fill_circle(image, g.centre_x, g.centre_y, r + 3, kWhite);
  fill_circle(image, g.centre_x, g.centre_y, r, kBadgeRed);

  if (count <= 9) {
    draw_figure(image,
                {.x0 = g.centre_x - r / 2,
                 .y0 = g.margin_y + 10,
                 .width = r,
                 .height = r + 12,
                 .stroke = std::max(r / 4, 6)},
                kDigitSegments[count]);
    return;
  }
  // "9+": a narrower nine on the left, then a plus whose bars stay 4 pixels thick.
  draw_figure(image,
              {.x0 = g.centre_x - r + 8,
               .y0 = g.margin_y + 10,
               .width = r - 2,
               .height = r + 10,
               .stroke = std::max((r - 2) / 4, 6)},
              kDigitSegments[9]);
  const std::int32_t px = g.centre_x + r / 2;
  const std::int32_t half = (r - 3) / 2;
  const std::int32_t length = r - 3;
  fill_rect(image, px - 3, g.centre_y - half + 1, 4, length);
  fill_rect(image, px - half - 1, g.centre_y - 1, length, 4);
}

}  // namespace lumo::native::tray
