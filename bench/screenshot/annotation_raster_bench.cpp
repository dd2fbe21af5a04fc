// 64 rectangle outlines of stroke 128 on a 3840 × 2160 raster, beside a plain fill of as many
// pixels as the outlines cover together. The ratio of the two is printed as "vs_fill".
//
//   build/bench/bench/screenshot/lumo_screenshot_raster_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ratio_reporter.h"
#include "screenshot/annotation_raster.h"
#include "screenshot_capture/rgba_image.h"

namespace {

using lumo::screenshot::ScreenshotAnnotation;
using lumo::screenshot_capture::RgbaImage;

constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;
constexpr int kRectangles = 64;
constexpr double kStroke = 128;

RgbaImage blank() {
  RgbaImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.pixels.assign(image.row_bytes() * kHeight, 0);
  return image;
}

// An 8 × 8 grid of overlapping rectangles, each 720 × 400, spread over the whole raster.
std::vector<ScreenshotAnnotation> rectangles() {
  std::vector<ScreenshotAnnotation> out;
  for (int i = 0; i < kRectangles; ++i) {
    const double x = 80 + (i % 8) * 390.0;
    const double y = 80 + (i / 8) * 230.0;
    out.push_back({lumo::screenshot::RectangleAnnotation{{x, y, 720, 400}, "#ff3b30", kStroke}});
  }
  return out;
}

// The pixels the outlines cover, each outline's own counted (so overlaps count once per
// outline, as they are drawn).
std::int64_t painted_pixels() {
  std::int64_t count = 0;
  for (const auto& annotation : rectangles()) {
    RgbaImage image = blank();
    if (!lumo::screenshot::apply_screenshot_annotations(image, {annotation}))
      return 0;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
      count += image.pixels[i + 3] != 0 ? 1 : 0;
  }
  return count;
}

std::int64_t& fill_pixels() {
  static std::int64_t pixels = painted_pixels();
  return pixels;
}

void BM_Rectangles64Stroke128(benchmark::State& state) {
  const auto annotations = rectangles();
  RgbaImage image = blank();
  for (auto _ : state) {
    auto drawn = lumo::screenshot::apply_screenshot_annotations(image, annotations);
    if (!drawn) {
      state.SkipWithError(drawn.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(image.pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(fill_pixels());
}
BENCHMARK(BM_Rectangles64Stroke128)->Unit(benchmark::kMillisecond);

// The floor: the same number of pixels set to one colour in whole rows, passing over the raster
// again from the top as often as needed.
void BM_PlainFillSamePixels(benchmark::State& state) {
  RgbaImage image = blank();
  const std::int64_t pixels = fill_pixels();
  const std::uint8_t color[4] = {255, 59, 48, 255};
  for (auto _ : state) {
    std::int64_t left = pixels;
    for (std::uint32_t y = 0; left > 0; y = (y + 1) % kHeight) {
      const auto span = static_cast<std::uint32_t>(std::min<std::int64_t>(left, kWidth));
      std::uint8_t* row = image.pixel(0, y);
      for (std::uint32_t x = 0; x < span; ++x)
        std::memcpy(row + std::size_t{x} * 4, color, 4);
      left -= span;
    }
    benchmark::DoNotOptimize(image.pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_PlainFillSamePixels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return lumo::bench::run_with_ratio(argc, argv, "BM_Rectangles64Stroke128",
                                     "BM_PlainFillSamePixels", 8.0);
}
