/*
 * Checks the picture helpers on small tables and synthetic images: preview sizing, PNG data URLs,
 * base64, fitting into a box, camera colour conversion and the test pattern. Encoded previews are
 * decoded again by the test support code, so the URL, the scaling and the channel order are tested
 * together.
 */
#include <gtest/gtest.h>

#include "media/camera_capture.h"
#include "media/image.h"
#include "picture_test_support.h"

namespace call_core_test {
namespace {

using namespace lumo::call_core::media;

TEST(Preview, SizesFollowTheLongerSideAndNeverGrow) {
  struct Case {
    int w, h;
    std::optional<VideoDimensions> expected;
  };
  // The longer side is limited to 480 and the other follows: 3840 by 2160 shrinks by 8 to 480 by
  // 270. For 1000 by 1 the short side would be 0.48 and is held at 1; for 481 by 3 it is 2.99 and
  // becomes 3. A side of zero or less gives no size.
  const Case cases[] = {
      {3840, 2160, VideoDimensions{480, 270}},
      {300, 120, VideoDimensions{300, 120}},
      {1000, 1, VideoDimensions{480, 1}},
      {1, 1000, VideoDimensions{1, 480}},
      {481, 3, VideoDimensions{480, 3}},
      {0, 10, std::nullopt},
      {10, -1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preview_size(c.w, c.h), c.expected) << c.w << "x" << c.h;
  }
}

TEST(Preview, DataUrlIsAPngOfTheReducedPicture) {
  const auto url = previewDataUrl(quadrant_image(3840, 2160));
  ASSERT_TRUE(url.has_value());
  // The URL has to be one line, so the base64 text may not be wrapped.
  EXPECT_EQ(url->find('\n'), std::string::npos);
  const auto decoded = decode_png_data_url(*url);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, 480);
  EXPECT_EQ(decoded->height, 270);
  EXPECT_EQ(pixel_of(*decoded, 100, 60), kQuadrants[0]);
  EXPECT_EQ(pixel_of(*decoded, 380, 60), kQuadrants[1]);
  EXPECT_EQ(pixel_of(*decoded, 100, 200), kQuadrants[2]);
  EXPECT_EQ(pixel_of(*decoded, 380, 200), kQuadrants[3]);
  // Area averaging: the column on the boundary of two 8-pixel spans stays pure.
  EXPECT_EQ(pixel_of(*decoded, 239, 60), kQuadrants[0]);
  EXPECT_EQ(pixel_of(*decoded, 240, 60), kQuadrants[1]);

  const auto small = decode_png_data_url(*previewDataUrl(quadrant_image(300, 120)));
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->width, 300);
  EXPECT_EQ(small->height, 120);
  // A frame without pixels gives no URL at all, not an empty picture.
  VideoFrame empty;
  EXPECT_EQ(previewDataUrl(empty), std::nullopt);
}

TEST(Base64, Rfc4648Vectors) {
  // The lengths run through every remainder of three: one byte left over ends in two padding
  // signs, two end in one, none in no padding.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    const std::string text(plain);
    EXPECT_EQ(base64(std::vector<std::uint8_t>(text.begin(), text.end())), encoded) << plain;
  }
}

TEST(FitWithin, ReducesKeepingTheAspectRatio) {
  EXPECT_EQ(fit_within({3840, 2160}, {1920, 1080}), (VideoDimensions{1920, 1080}));
  // The tighter side decides: 1920/2560 is 0.75 but 1080/1600 is 0.675, so the width becomes 1728.
  // A picture that already fits is not enlarged.
  EXPECT_EQ(fit_within({2560, 1600}, {1920, 1080}), (VideoDimensions{1728, 1080}));
  EXPECT_EQ(fit_within({800, 600}, {1920, 1080}), (VideoDimensions{800, 600}));
  EXPECT_EQ(fit_within({4000, 500}, {1920, 1080}), (VideoDimensions{1920, 240}));
}

TEST(CameraPictures, YuyvConvertsWithBt601LimitedRange) {
  struct Case {
    std::uint8_t y, u, v;
    Rgb rgb;
  };
  // Luma runs from 16 for black to 235 for white. The grey row shows the stretch: (126 - 16) * 255
  // / 219 is about 128.
  const Case cases[] = {
      {16, 128, 128, {0, 0, 0}},   {235, 128, 128, {255, 255, 255}},
      {81, 90, 240, {255, 0, 0}},  {145, 54, 34, {0, 255, 0}},
      {41, 240, 110, {0, 0, 255}}, {126, 128, 128, {128, 128, 128}},
  };
  for (const auto& c : cases) {
    // Four bytes hold two pixels that share one u and one v, so both output pixels must have the
    // same colour.
    const std::uint8_t yuyv[4] = {c.y, c.u, c.y, c.v};
    std::uint8_t bgra[8] = {};
    yuyv_to_bgra(yuyv, 4, 2, 1, bgra, 8);
    for (int i = 0; i < 2; ++i) {
      // The output stores blue first, so the channels are picked in reverse.
      const Rgb got{bgra[i * 4 + 2], bgra[i * 4 + 1], bgra[i * 4]};
      EXPECT_TRUE(near(got, c.rgb, 3)) << int(c.y) << "," << int(c.u) << "," << int(c.v) << " gave "
                                       << got.r << "," << got.g << "," << got.b;
      EXPECT_EQ(bgra[i * 4 + 3], 0xFF);
    }
  }
}

TEST(CameraPictures, TestPatternHasEightBars) {
  const auto pattern = make_test_pattern(1280, 720);
  // Eight bars over 1280 columns are 160 wide each; bar 1 covers columns 160 to 319. Middle, first
  // and last columns are probed so that a shifted edge is caught.
  ASSERT_EQ(pattern.width, 1280);
  for (int bar = 0; bar < 8; ++bar) {
    // Each colour is packed with red in the high byte and blue in the low one.
    const auto rgb = kTestPatternColours[bar];
    const Rgb expected{int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
    EXPECT_EQ(pixel_of(pattern, bar * 160 + 80, 360), expected) << bar;
    EXPECT_EQ(pixel_of(pattern, bar * 160, 0), expected) << bar;
    EXPECT_EQ(pixel_of(pattern, bar * 160 + 159, 719), expected) << bar;
  }
}

}  // namespace
}  // namespace call_core_test
