// Pictures for tests: solid and quadrant images, PNG data URLs decoded back to pixels.
#pragma once

#include <spng.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/track.h"

namespace call_core_test {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb&) const = default;
};

// Frames store blue, green, red, alpha; the result is turned round to red first, and alpha is left
// out of comparisons.
inline Rgb pixel_of(const lumo::call_core::media::VideoFrame& frame, int x, int y) {
  const auto* p = frame.pixel(x, y);
  return {p[2], p[1], p[0]};
}

// Each channel is compared by itself, so the tolerance is the largest error in one channel, not a
// total.
inline bool near(const Rgb& a, const Rgb& b, int tolerance = 8) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Top-left red, top-right green, bottom-left blue, bottom-right white.
inline constexpr Rgb kQuadrants[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

inline lumo::call_core::media::VideoFrame quadrant_image(int width, int height) {
  auto frame = lumo::call_core::media::make_blank_frame(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division gives 0 for the first half and 1 for the second. In a 192 by 108 image,
      // (150, 90) gives row 1 and column 1, index 3.
      const auto& c = kQuadrants[(y * 2 / height) * 2 + (x * 2 / width)];
      auto* p = frame.bgra.data() + static_cast<std::size_t>(y) * frame.stride + x * 4;
      // Only the three colour bytes are written; alpha stays as the blank frame set it.
      p[0] = static_cast<std::uint8_t>(c.b);
      p[1] = static_cast<std::uint8_t>(c.g);
      p[2] = static_cast<std::uint8_t>(c.r);
    }
  }
  return frame;
}

// Gathers six bits per character and emits a byte once eight are there. For "Zg==", Z is 25 and g
// is 32, so the value is 25 * 64 + 32 = 1632 with 12 bits read; shifted right by 4 that is 102,
// the letter f.
inline std::vector<std::uint8_t> unbase64(const std::string& text) {
  std::vector<std::uint8_t> out;
  int value = 0;
  // Starts eight below zero, so a result of zero or more means that a full byte is ready, and also
  // says how far to shift.
  int bits = -8;
  for (const char c : text) {
    int d = -1;
    if (c >= 'A' && c <= 'Z')
      d = c - 'A';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      d = c - '0' + 52;
    else if (c == '+')
      d = 62;
    else if (c == '/')
      d = 63;
    // Padding or any other character outside the alphabet ends the decoding; what was read up to
    // there is returned, with no error.
    if (d < 0)
      break;
    value = (value << 6) | d;
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<std::uint8_t>((value >> bits) & 0xFF));
      bits -= 8;
    }
  }
  return out;
}

// A "data:image/png;base64," URL decoded to an opaque frame, or absent.
inline std::optional<lumo::call_core::media::VideoFrame> decode_png_data_url(
    const std::string& url) {
  constexpr std::string_view kPrefix = "data:image/png;base64,";
  if (!url.starts_with(kPrefix)) {
    return std::nullopt;
  }
  const auto png = unbase64(url.substr(kPrefix.size()));
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  spng_ihdr header{};
  std::size_t size = 0;
  // Both calls return zero on success, and a failure of either frees the context before leaving.
  if (spng_get_ihdr(ctx, &header) != 0 || spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size)) {
    spng_ctx_free(ctx);
    return std::nullopt;
  }
  std::vector<std::uint8_t> rgba(size);
  const int status = spng_decode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, 0);
  // Freed before the status is looked at, so success and failure share one release.
  spng_ctx_free(ctx);
  if (status != 0) {
    return std::nullopt;
  }
  auto frame = lumo::call_core::media::make_blank_frame(static_cast<int>(header.width),
                                                        static_cast<int>(header.height));
  // Swaps red and blue from the decoder's order to the frame's. One index serves both buffers,
  // which relies on the blank frame having no gap between its rows. Alpha is not copied.
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    frame.bgra[i] = rgba[i + 2];
    frame.bgra[i + 1] = rgba[i + 1];
    frame.bgra[i + 2] = rgba[i];
  }
  return frame;
}

}  // namespace call_core_test
