// An 8-bit RGBA image: rows top to bottom, each exactly width × 4 bytes, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumo::screenshot_capture {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  [[nodiscard]] std::size_t row_bytes() const { return std::size_t{width} * 4; }
  [[nodiscard]] std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) {
    return pixels.data() + (std::size_t{y} * width + x) * 4;
  }
  [[nodiscard]] const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
    return pixels.data() + (std::size_t{y} * width + x) * 4;
  }
};

// A capture is read-only once made and shared by every holder.
using SharedRgbaImage = std::shared_ptr<const RgbaImage>;

}  // namespace lumo::screenshot_capture
