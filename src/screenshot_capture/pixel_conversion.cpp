#include "screenshot_capture/pixel_conversion.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lumo::screenshot_capture {
namespace {

// One row of 32-bit B, G, R, A/padding pixels as R, G, B, A, a word at a time (a loop the compiler
// turns into vector code): red and blue swap places within each word.
void convert_wide_row(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, bool alpha) {
  constexpr bool little = std::endian::native == std::endian::little;
  // The fourth byte of each output pixel, when it is not the input's alpha.
  const std::uint32_t opaque = alpha ? 0 : (little ? 0xFF000000U : 0xFFU);
  for (std::uint32_t x = 0; x < width; ++x) {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, in + std::size_t{x} * 4, 4);
    const std::uint32_t swapped =
        little ? (pixel & 0xFF00FF00U) | ((pixel & 0xFFU) << 16) | ((pixel >> 16) & 0xFFU)
               : (pixel & 0x00FF00FFU) | ((pixel & 0xFF00U) << 16) | ((pixel >> 16) & 0xFF00U);
    const std::uint32_t converted = swapped | opaque;
    std::memcpy(out + std::size_t{x} * 4, &converted, 4);
  }
}

}  // namespace

Result<RgbaImage, ScreenshotError> convert_bgr_rows(const PixelRows& rows) {
  const std::size_t pixel_bytes = std::max<std::size_t>(rows.bits_per_pixel / 8, 1);
  const std::size_t length = rows.data == nullptr ? 0 : rows.length;
  const bool wide = rows.bits_per_pixel >= 32;
  const bool alpha = wide && rows.has_alpha;
  // Three colour bytes are read from every pixel, whatever its declared size.
  const std::size_t read_bytes = std::max<std::size_t>(pixel_bytes, wide ? 4 : 3);
  RgbaImage image;
  image.width = rows.width;
  image.height = rows.height;
  if (rows.width == 0 || rows.height == 0)
    return image;
  image.pixels.resize(image.row_bytes() * rows.height);
  std::uint8_t* out = image.pixels.data();
  for (std::uint32_t y = 0; y < rows.height; ++y) {
    const std::size_t row = std::size_t{y} * rows.bytes_per_row;
    // Offsets grow along the row, so its last pixel decides whether the row fits.
    const std::size_t last = row + std::size_t{rows.width - 1} * pixel_bytes;
    if (last + read_bytes > length)
      return fail(ScreenshotError::capture_failed("X image buffer is truncated"));
    const std::uint8_t* in = rows.data + row;
    if (pixel_bytes == 4) {
      convert_wide_row(in, out, rows.width, alpha);
      out += std::size_t{rows.width} * 4;
      continue;
    }
    for (std::uint32_t x = 0; x < rows.width; ++x, in += pixel_bytes, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = alpha ? in[3] : 255;
    }
  }
  return image;
}

}  // namespace lumo::screenshot_capture
