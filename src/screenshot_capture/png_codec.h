// PNG encoding and decoding of 8-bit RGBA images (libspng).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lumo/result.h"
#include "screenshot_capture/rgba_image.h"

namespace lumo::screenshot_capture {

// Pixel counts above this are refused before any pixel buffer is allocated (2^26: a 8192 × 8192
// image, or a long strip within the same area).
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 26;

// RGBA, 8 bits per channel, fast deflate level, adaptive per-row filters, no ancillary chunks.
// Fails with the codec's text; an image whose buffer does not match its size fails too.
[[nodiscard]] Result<std::string> encode_png(const RgbaImage& image);

// Any PNG (every colour type and depth) to 8-bit RGBA.
[[nodiscard]] Result<RgbaImage> decode_png(std::string_view bytes);

}  // namespace lumo::screenshot_capture
