// Area-average downscaling of the tray image into the few sizes a tray host picks from.
//
// Colours are averaged weighted by their alpha (premultiplied), so transparent pixels do not
// darken the edges; the result is stored straight (not premultiplied) again.
#include <algorithm>
#include <cmath>

#include "platform/tray/tray.h"

namespace lumo::platform::tray {
namespace {

// Per pixel: alpha, red x alpha, green x alpha, blue x alpha.
struct Premultiplied {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<float> data;
};

// Which source pixels cover one output pixel along an axis, and how much of each.
struct Span {
  std::int32_t first = 0;
  std::vector<float> weights;
};

// Output pixel i covers [i * scale, (i + 1) * scale) of the source; the weights of one output
// pixel add up to 1.
std::vector<Span> area_spans(std::int32_t source, std::int32_t target) {
  std::vector<Span> spans(static_cast<std::size_t>(target));
  const double scale = static_cast<double>(source) / target;
  for (std::int32_t i = 0; i < target; ++i) {
    const double begin = i * scale;
    const double end = std::min<double>((i + 1) * scale, source);
    Span& span = spans[static_cast<std::size_t>(i)];
    span.first = static_cast<std::int32_t>(std::floor(begin));
    const auto last = std::min(static_cast<std::int32_t>(std::ceil(end)), source);
    for (std::int32_t s = span.first; s < last; ++s) {
      const double covered = std::min<double>(s + 1, end) - std::max<double>(s, begin);
      span.weights.push_back(static_cast<float>(covered / scale));
    }
  }
  return spans;
}

// Rows of `width` pixels, 4 floats each, reduced to `target` pixels per row.
template <class Pixel>
void scale_rows(std::int32_t rows, std::int32_t width, std::int32_t target, Pixel&& pixel,
                float* out) {
  const std::vector<Span> spans = area_spans(width, target);
  for (std::int32_t y = 0; y < rows; ++y) {
    float* row_out = out + static_cast<std::size_t>(y) * target * 4;
    for (std::int32_t x = 0; x < target; ++x) {
      const Span& span = spans[static_cast<std::size_t>(x)];
      float sum[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < span.weights.size(); ++k) {
        float value[4];
        pixel(span.first + static_cast<std::int32_t>(k), y, value);
        for (int c = 0; c < 4; ++c)
          sum[c] += value[c] * span.weights[k];
      }
      std::copy(sum, sum + 4, row_out + static_cast<std::size_t>(x) * 4);
    }
  }
}

// Scales a w x h source, read through `pixel(x, y, out[4])`, to target_w x target_h.
template <class Pixel>
Premultiplied scale_area(std::int32_t width, std::int32_t height, std::int32_t target_width,
                         std::int32_t target_height, Pixel&& pixel) {
  // Across first (every source row), then down.
  std::vector<float> across(static_cast<std::size_t>(target_width) * height * 4);
  scale_rows(height, width, target_width, pixel, across.data());
  Premultiplied result{
      target_width, target_height,
      std::vector<float>(static_cast<std::size_t>(target_width) * target_height * 4)};
  const std::vector<Span> spans = area_spans(height, target_height);
  for (std::int32_t y = 0; y < target_height; ++y) {
    const Span& span = spans[static_cast<std::size_t>(y)];
    float* row_out = result.data.data() + static_cast<std::size_t>(y) * target_width * 4;
    for (std::size_t k = 0; k < span.weights.size(); ++k) {
      const float* row_in =
          across.data() +
          static_cast<std::size_t>(span.first + static_cast<std::int32_t>(k)) * target_width * 4;
      for (std::int32_t i = 0; i < target_width * 4; ++i)
        row_out[i] += row_in[i] * span.weights[k];
    }
  }
  return result;
}

// The image scaled to fit `size` x `size`, centred, transparent around it.
Premultiplied fit_square(std::int32_t width, std::int32_t height, std::int32_t size,
                         const auto& pixel) {
  const std::int32_t longest = std::max(width, height);
  const auto fitted = [&](std::int32_t side) {
    return std::max<std::int32_t>(
        1, static_cast<std::int32_t>(std::lround(static_cast<double>(side) * size / longest)));
  };
  const std::int32_t target_width = fitted(width);
  const std::int32_t target_height = fitted(height);
  Premultiplied scaled = scale_area(width, height, target_width, target_height, pixel);
  if (target_width == size && target_height == size)
    return scaled;
  Premultiplied square{size, size, std::vector<float>(static_cast<std::size_t>(size) * size * 4)};
  const std::int32_t left = (size - target_width) / 2;
  const std::int32_t top = (size - target_height) / 2;
  for (std::int32_t y = 0; y < target_height; ++y) {
    const float* from = scaled.data.data() + static_cast<std::size_t>(y) * target_width * 4;
    std::copy(from, from + static_cast<std::size_t>(target_width) * 4,
              square.data.data() + (static_cast<std::size_t>(top + y) * size + left) * 4);
  }
  return square;
}

// An exact k x k box reduction of RGBA8, in integers: the common case of a square icon whose
// side is a multiple of the target's (1024 to 64).
Premultiplied box_reduce(std::span<const std::uint8_t> rgba, std::int32_t side, std::int32_t size) {
  const std::int32_t k = side / size;
  Premultiplied result{size, size, std::vector<float>(static_cast<std::size_t>(size) * size * 4)};
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(size) * 4);
  const float scale = 1.0f / static_cast<float>(k * k);
  for (std::int32_t y = 0; y < size; ++y) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (std::int32_t row = y * k; row < (y + 1) * k; ++row) {
      const std::uint8_t* p = rgba.data() + static_cast<std::size_t>(row) * side * 4;
      for (std::int32_t x = 0; x < size; ++x) {
        std::uint32_t* sum = sums.data() + static_cast<std::size_t>(x) * 4;
        for (std::int32_t i = 0; i < k; ++i, p += 4) {
          const std::uint32_t alpha = p[3];
          sum[0] += alpha;
          sum[1] += p[0] * alpha;
          sum[2] += p[1] * alpha;
          sum[3] += p[2] * alpha;
        }
      }
    }
    float* out = result.data.data() + static_cast<std::size_t>(y) * size * 4;
    for (std::size_t i = 0; i < sums.size(); ++i)
      out[i] = static_cast<float>(sums[i]) * scale;
  }
  return result;
}

std::uint8_t to_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

IconPixmap to_argb(const Premultiplied& image) {
  IconPixmap pixmap{
      image.width, image.height,
      std::vector<std::uint8_t>(static_cast<std::size_t>(image.width) * image.height * 4)};
  for (std::size_t i = 0; i < pixmap.argb.size(); i += 4) {
    const float alpha = image.data[i];
    const std::uint8_t a = to_byte(alpha);
    pixmap.argb[i] = a;
    if (a == 0)
      continue;  // fully transparent: colour 0
    for (int c = 1; c < 4; ++c)
      pixmap.argb[i + static_cast<std::size_t>(c)] = to_byte(image.data[i + c] / alpha);
  }
  return pixmap;
}

}  // namespace

std::vector<IconPixmap> make_icon_pixmaps(std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) {
    return {};
  }
  const auto w = static_cast<std::int32_t>(width);
  const auto h = static_cast<std::int32_t>(height);
  const auto source_pixel = [&](std::int32_t x, std::int32_t y, float* out) {
    const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    const float alpha = p[3];
    out[0] = alpha;
    out[1] = p[0] * alpha;
    out[2] = p[1] * alpha;
    out[3] = p[2] * alpha;
  };
  // The largest size from the image itself, the smaller ones from that: a 64-pixel image
  // already holds everything a 16 to 48-pixel one can show.
  constexpr std::int32_t kLargest = kIconSizes[std::size(kIconSizes) - 1];
  const Premultiplied largest = w == h && w % kLargest == 0
                                    ? box_reduce(rgba, w, kLargest)
                                    : fit_square(w, h, kLargest, source_pixel);
  const auto largest_pixel = [&](std::int32_t x, std::int32_t y, float* out) {
    const float* p = largest.data.data() + (static_cast<std::size_t>(y) * kLargest + x) * 4;
    std::copy(p, p + 4, out);
  };
  std::vector<IconPixmap> pixmaps;
  for (const std::int32_t size : kIconSizes) {
    pixmaps.push_back(
        to_argb(size == kLargest ? largest : fit_square(kLargest, kLargest, size, largest_pixel)));
  }
  return pixmaps;
}

}  // namespace lumo::platform::tray
