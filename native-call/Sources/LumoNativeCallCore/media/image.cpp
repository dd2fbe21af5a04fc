/*
 * Turns a BGRA frame into a small PNG data URL. previewDataUrl chains the steps: preview_size
 * picks the size, resample averages the pixels down, encode_png compresses them and base64 makes
 * the text. An empty picture or an encoder failure travels up as an absent value. The functions
 * share no mutable state.
 */
#include "media/image.h"

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace lumo::call_core::media {
namespace {

constexpr double kPreviewLongSide = 480.0;

// Source spans [begin, end) that each target index covers.
std::vector<std::pair<int, int>> spans(int source, int target) {
  std::vector<std::pair<int, int>> out(static_cast<std::size_t>(target));
  for (int t = 0; t < target; ++t) {
    // The product is taken in 64 bits so large sizes cannot overflow. Source 10 onto target 4
    // gives [0,2), [2,5), [5,7), [7,10): no gaps and no overlap.
    const int begin = static_cast<int>(static_cast<std::int64_t>(t) * source / target);
    const int end = static_cast<int>(static_cast<std::int64_t>(t + 1) * source / target);
    // When enlarging, a span can come out empty; it is widened to one pixel so the later division
    // by the pixel count is never by zero. Source 2 onto target 4 gives 0, 0, 1, 1 as starts, so
    // each pixel is repeated.
    out[static_cast<std::size_t>(t)] = {begin, std::max(end, begin + 1)};
  }
  return out;
}

int round_half_away(double value) {
  return static_cast<int>(std::lround(value));
}

}  // namespace

VideoFrame resample(const VideoFrame& source, int width, int height) {
  auto target = make_blank_frame(width, height);
  target.timestampMicros = source.timestampMicros;
  if (source.width <= 0 || source.height <= 0) {
    return target;
  }
  // Equal sizes are copied row by row, since the two frames may have different strides. This path
  // keeps the source's alpha, while the averaging path below writes 0xFF.
  if (source.width == target.width && source.height == target.height) {
    for (int y = 0; y < target.height; ++y) {
      std::copy_n(source.pixel(0, y), static_cast<std::size_t>(target.width) * 4,
                  target.bgra.data() + static_cast<std::size_t>(y) * target.stride);
    }
    return target;
  }
  const auto columns = spans(source.width, target.width);
  const auto rows = spans(source.height, target.height);
  // One running B, G, R total per target column, reused for each target row. A 32-bit total holds
  // about 16.8 million source pixels of value 255 per target pixel.
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(target.width) * 3);
  for (int ty = 0; ty < target.height; ++ty) {
    std::ranges::fill(sums, 0);
    const auto [y0, y1] = rows[static_cast<std::size_t>(ty)];
    // Source rows are read one after another in memory order, each adding its share to all target
    // columns, instead of finishing one target pixel at a time.
    for (int y = y0; y < y1; ++y) {
      const auto* row = source.pixel(0, y);
      for (int tx = 0; tx < target.width; ++tx) {
        const auto [x0, x1] = columns[static_cast<std::size_t>(tx)];
        std::uint32_t b = 0;
        std::uint32_t g = 0;
        std::uint32_t r = 0;
        for (int x = x0; x < x1; ++x) {
          b += row[x * 4];
          g += row[x * 4 + 1];
          r += row[x * 4 + 2];
        }
        auto* sum = &sums[static_cast<std::size_t>(tx) * 3];
        sum[0] += b;
        sum[1] += g;
        sum[2] += r;
      }
    }
    auto* out = target.bgra.data() + static_cast<std::size_t>(ty) * target.stride;
    for (int tx = 0; tx < target.width; ++tx) {
      const auto [x0, x1] = columns[static_cast<std::size_t>(tx)];
      const auto count = static_cast<std::uint32_t>((x1 - x0) * (y1 - y0));
      const auto* sum = &sums[static_cast<std::size_t>(tx) * 3];
      // Adding half the count before dividing rounds to nearest: a sum of 5 over 2 pixels gives (5
      // + 1) / 2 = 3, where plain division would give 2.
      out[tx * 4] = static_cast<std::uint8_t>((sum[0] + count / 2) / count);
      out[tx * 4 + 1] = static_cast<std::uint8_t>((sum[1] + count / 2) / count);
      out[tx * 4 + 2] = static_cast<std::uint8_t>((sum[2] + count / 2) / count);
      out[tx * 4 + 3] = 0xFF;
    }
  }
  return target;
}

VideoDimensions fit_within(VideoDimensions size, VideoDimensions bounds) {
  if (size.width <= 0 || size.height <= 0) {
    return {std::max(size.width, 1), std::max(size.height, 1)};
  }
  // The tighter side decides, and 1.0 caps it so nothing is enlarged. 1920x1080 within 1280x1280
  // takes min(0.667, 1.185, 1) and becomes 1280x720.
  const double scale = std::min({static_cast<double>(bounds.width) / size.width,
                                 static_cast<double>(bounds.height) / size.height, 1.0});
  return {std::max(round_half_away(size.width * scale), 1),
          std::max(round_half_away(size.height * scale), 1)};
}

std::optional<std::vector<std::uint8_t>> encode_png(const VideoFrame& image) {
  if (image.width <= 0 || image.height <= 0) {
    return std::nullopt;
  }
  // The encoder is given tightly packed RGB, so rows are gathered without their stride padding and
  // each BGRA pixel is written in reverse order without its alpha.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  auto* out = rgb.data();
  for (int y = 0; y < image.height; ++y) {
    const auto* in = image.pixel(0, y);
    for (int x = 0; x < image.width; ++x, in += 4) {
      *out++ = in[2];
      *out++ = in[1];
      *out++ = in[0];
    }
  }
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                          &spng_ctx_free);
  if (!ctx) {
    return std::nullopt;
  }
  // Must be set before encoding: it makes the encoder collect the PNG in its own memory, which
  // spng_get_png_buffer hands over below.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(image.width);
  header.height = static_cast<std::uint32_t>(image.height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  if (spng_set_ihdr(ctx.get(), &header) != 0 ||
      spng_encode_image(ctx.get(), rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) !=
          0) {
    return std::nullopt;
  }
  std::size_t size = 0;
  int error = 0;
  // The buffer now belongs to this function and must be released with free, separately from the
  // context; freeing null on the error path does nothing.
  auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx.get(), &size, &error));
  if (buffer == nullptr || error != 0) {
    std::free(buffer);
    return std::nullopt;
  }
  std::vector<std::uint8_t> png(buffer, buffer + size);
  std::free(buffer);
  return png;
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes are left over; the absent ones count as zero bits and are shown as padding.
  // The single byte 0x4D gives indexes 19 and 16, hence "TQ==".
  if (i < bytes.size()) {
    std::uint32_t n = bytes[i] << 16;
    if (i + 1 < bytes.size()) {
      n |= bytes[i + 1] << 8;
    }
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<VideoDimensions> preview_size(int width, int height) {
  if (width <= 0 || height <= 0) {
    return std::nullopt;
  }
  // 1920x1080 scales by 480 / 1920 = 0.25 to 480x270, and 300x200 stays as it is. A 4000x3 strip
  // scales by 0.12, and its height of 0.36 is raised from 0 to 1.
  const double scale = std::min(kPreviewLongSide / std::max(width, height), 1.0);
  return VideoDimensions{std::max(round_half_away(width * scale), 1),
                         std::max(round_half_away(height * scale), 1)};
}

std::optional<std::string> previewDataUrl(const VideoFrame& image) {
  const auto size = preview_size(image.width, image.height);
  if (!size) {
    return std::nullopt;
  }
  const auto png = encode_png(resample(image, size->width, size->height));
  if (!png) {
    return std::nullopt;
  }
  return "data:image/png;base64," + base64(*png);
}

}  // namespace lumo::call_core::media
