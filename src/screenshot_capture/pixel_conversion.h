// Conversion of a display server's pixel rows (blue, green, red[, alpha] bytes per pixel) into
// tight RGBA.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumo/result.h"
#include "screenshot_capture/rgba_image.h"
#include "screenshot_capture/screenshot_error.h"

namespace lumo::screenshot_capture {

struct PixelRows {
  const std::uint8_t* data = nullptr;  // null reads as an empty buffer
  std::size_t length = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t bytes_per_row = 0;
  std::uint32_t bits_per_pixel = 32;
  // Whether the fourth byte of a 32-bit pixel is alpha; at depth 24 it is padding.
  bool has_alpha = false;
};

// Pixel (x, y) starts at y × bytes_per_row + x × bytes_per_pixel, where bytes_per_pixel is
// bits_per_pixel / 8 (at least 1). 32 or more bits: B, G, R, A (A taken only when has_alpha,
// else 255); fewer: B, G, R and alpha 255. Fails with captureFailed "X image buffer is
// truncated" when a pixel's bytes run past the buffer.
[[nodiscard]] Result<RgbaImage, ScreenshotError> convert_bgr_rows(const PixelRows& rows);

}  // namespace lumo::screenshot_capture
