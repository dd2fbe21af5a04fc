/*
 * Checks the conversion of BGR rows to RGBA and the PNG encoder and decoder on small buffers in
 * memory, without a display. Conversion cases vary pixel size, stride, alpha and buffer length,
 * while the codec case sends one image through both directions and then feeds each side bad input.
 */
#include <gtest/gtest.h>

#include "fake_display_source.h"
#include "screenshot_capture/pixel_conversion.h"
#include "screenshot_capture/png_codec.h"

namespace lumo::screenshot_capture {
namespace {

// A failed conversion becomes an empty vector, so the comparison fails instead of reading a
// missing image.
std::vector<std::uint8_t> rgba_of(const Result<RgbaImage, ScreenshotError>& image) {
  return image ? image->pixels : std::vector<std::uint8_t>{};
}

TEST(PixelConversionTest, LayoutsOfTheServersRows) {
  const std::uint8_t bgra[] = {10, 20, 30, 40, 1, 2, 3, 4};
  // After the pointer come the byte length, width, height, stride, bits per pixel and the alpha
  // flag.
  PixelRows rows{bgra, sizeof bgra, 2, 1, 8, 32, true};
  EXPECT_EQ(rgba_of(convert_bgr_rows(rows)),
            (std::vector<std::uint8_t>{30, 20, 10, 40, 3, 2, 1, 4}));
  rows.has_alpha = false;  // depth 24 in 32-bit pixels: the fourth byte is padding
  EXPECT_EQ(rgba_of(convert_bgr_rows(rows)),
            (std::vector<std::uint8_t>{30, 20, 10, 255, 3, 2, 1, 255}));

  // A tight 24-bit buffer: its last pixel ends exactly at the buffer's end.
  const std::uint8_t bgr[] = {10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  PixelRows tight{bgr, sizeof bgr, 2, 2, 6, 24, false};
  EXPECT_EQ(rgba_of(convert_bgr_rows(tight)),
            (std::vector<std::uint8_t>{30, 20, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255}));

  // Stride padding: two padding bytes after each one-pixel row are skipped.
  const std::uint8_t padded[] = {1, 2, 3, 4, 0xEE, 0xEE, 5, 6, 7, 8, 0xEE, 0xEE};
  // The length is 10, not 12: the last row needs only its 4 pixel bytes after the first 6-byte
  // stride. Padding after the final row must not be required.
  PixelRows stride{padded, 10, 1, 2, 6, 32, false};
  EXPECT_EQ(rgba_of(convert_bgr_rows(stride)),
            (std::vector<std::uint8_t>{3, 2, 1, 255, 7, 6, 5, 255}));

  // Two rows of 6 bytes need 12, so 11 is one byte short.
  for (std::size_t length : {std::size_t{11}, std::size_t{0}}) {
    PixelRows short_rows{bgr, length, 2, 2, 6, 24, false};
    auto converted = convert_bgr_rows(short_rows);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().display_text(), "captureFailed: X image buffer is truncated");
  }
  PixelRows null_rows{nullptr, 100, 1, 1, 4, 32, false};
  EXPECT_FALSE(convert_bgr_rows(null_rows));
}

TEST(PngCodecTest, RoundTripsAndRefusesBadInput) {
  RgbaImage image = screenshot::testing::solid_image(7, 3, {1, 2, 3, 4});
  // One pixel that differs makes a changed row or column order visible.
  image.pixel(6, 2)[0] = 200;
  auto png = encode_png(image);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->substr(1, 3), "PNG");
  auto back = decode_png(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 7u);
  EXPECT_EQ(back->height, 3u);
  EXPECT_EQ(back->pixels, image.pixels);

  EXPECT_FALSE(decode_png("not a png"));
  RgbaImage broken = image;
  // Leaves 83 bytes where 7 × 3 × 4 = 84 are needed.
  broken.pixels.pop_back();
  EXPECT_FALSE(encode_png(broken));
}

}  // namespace
}  // namespace lumo::screenshot_capture
