/*
 * Checks the stage's layout arithmetic and badge states as plain values. Page areas are scaled
 * from a viewport into a reference rectangle, and camera frames become whole-numbered tile
 * rectangles. An overlay made by new_camera_overlay is filled in by update_camera_overlay from a
 * width, a height and a frame. Two tests update the same overlay twice, so values from the later
 * call must replace those of the earlier one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "presentation/stage_geometry.h"

namespace {

using namespace lumo::call_core::presentation;
using lumo::call_core::protocol::NativeCallCoreCameraStageFrame;

TEST(StageGeometry, PageAreasScaleIntoTheReferenceView) {
  const ReferenceGeometry flipped{{0, 0, 2000, 1600}, 1600, true};
  const ReferenceGeometry unflipped{{0, 0, 2000, 1600}, 1600, false};
  const double nan = std::nan("");
  struct Case {
    const char* what;
    double x, y, w, h, vw, vh;
    ReferenceGeometry reference;
    Rect expected;
  };
  // A 1000 x 800 viewport on a 2000 x 1600 reference scales by 2, which keeps the doubles exact
  // for ==. Unflipped, y counts from the other edge: 1600 - 100 - 400 = 1100. A negative y ends at
  // 0. A NaN width gives 1, not 2, so the minimum of 1 holds after scaling. A NaN viewport acts as
  // 1 x 1, so a 1 x 1 area at 1, 1 becomes 2000 x 1600 at 2000, 1600.
  const Case cases[] = {
      {"flipped", 100, 50, 300, 200, 1000, 800, flipped, {200, 100, 600, 400}},
      {"unflipped", 100, 50, 300, 200, 1000, 800, unflipped, {200, 1100, 600, 400}},
      {"fractions kept", 100.25, -5, 300, 200, 1000, 800, flipped, {200.5, 0, 600, 400}},
      {"zero viewport width", 0, 0, 0, 10, 0, 800, flipped, {0, 0, 1, 20}},
      {"nan position and size", nan, nan, nan, 10, 1000, 800, flipped, {0, 0, 1, 20}},
      {"nan viewport", 1, 1, 1, 1, nan, nan, flipped, {2000, 1600, 2000, 1600}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_rect_in_reference(c.x, c.y, c.w, c.h, c.vw, c.vh, c.reference), c.expected)
        << c.what;
  }
  // Into the content view: shifted by where the reference lies in it.
  const ReferenceGeometry inset{{10, 40, 2000, 1600}, 1600, true};
  // Scaling gives 200, 100 as before; the reference's origin 10, 40 is then added, and the size
  // stays the same.
  EXPECT_EQ(page_rect_in_content(100, 50, 300, 200, 1000, 800, inset), (Rect{210, 140, 600, 400}));
}

TEST(StageGeometry, TileRectanglesAreMadeWhole) {
  NativeCallCoreCameraStageFrame frame;
  frame.x = 200.5;
  frame.y = -0.4;
  frame.width = 0.3;
  frame.height = 99.5;
  // The half in 200.5 goes up to 201, where rounding to even would give 200. A width of 0.3 is
  // raised to 1, so a tile does not vanish.
  EXPECT_EQ(tile_rect(frame), (Rect{201, 0, 1, 100}));
  frame.x = -0.4;
  // A NaN width ends at the same minimum of 1.
  frame.width = std::nan("");
  EXPECT_EQ(tile_rect(frame), (Rect{0, 0, 1, 100}));
}

TEST(StageGeometry, BadgesSitTwelvePointsInFromTheirCorners) {
  NativeCallCoreCameraStageFrame frame;
  auto overlay = new_camera_overlay();
  update_camera_overlay(overlay, 80, 200, frame);
  EXPECT_EQ(overlay.nameBackground.frame, (Rect{12, 12, 40, 26}));
  // The label's frame is relative to its background: 40 - 2 * 8 = 24 wide and 26 - 2 * 5 = 16
  // high.
  EXPECT_EQ(overlay.nameLabel.frame, (Rect{8, 5, 24, 16}));
  // The badge is 28 wide, so 80 - 12 - 28 = 40.
  EXPECT_EQ(overlay.microphoneBackground.frame.x, 40);
  EXPECT_EQ(overlay.screenShareBackground.frame.x, 42);
  // The badge is 24 high, so 200 - 12 - 24 = 164.
  EXPECT_EQ(overlay.recordingBackground.frame, (Rect{12, 164, 62, 24}));

  // Too small for the inset: 30 - 12 - 28 = -10 for the microphone and 30 - 12 - 24 = -6 for the
  // recording badge, and both stop at 4.
  update_camera_overlay(overlay, 30, 30, frame);
  EXPECT_EQ(overlay.microphoneBackground.frame, (Rect{4, 4, 28, 28}));
  EXPECT_EQ(overlay.screenShareBackground.frame.x, 4);
  EXPECT_EQ(overlay.recordingBackground.frame.y, 4);
  // Half of the 28-point side, which makes the badge a circle.
  EXPECT_EQ(overlay.microphoneBackground.cornerRadius, 14);
  EXPECT_EQ(overlay.recordingLabel.text, "錄音中");
  EXPECT_EQ(overlay.recordingBackground.background, with_alpha(kRed, 0.72));
  EXPECT_EQ(overlay.screenShareIcon.iconName, "screen-shared-symbolic");
  EXPECT_EQ(overlay.screenShareIcon.description, "正在共享螢幕");
}

TEST(StageGeometry, MicrophoneBadgeByState) {
  struct Case {
    bool speaking;
    std::optional<bool> enabled;
    Colour colour;
    const char* icon;
    const char* description;
  };
  // Speaking decides the colour before the microphone state does, but the icon and description
  // follow the microphone state alone. An unset state has its own icon and is not treated as
  // muted.
  const Case cases[] = {
      {true, false, with_alpha(kGreen, 0.65), "microphone-disabled-symbolic", "麥克風已靜音"},
      {true, std::nullopt, with_alpha(kGreen, 0.65), "microphone-sensitivity-muted-symbolic",
       "麥克風狀態未知"},
      {false, true, with_alpha(kGreen, 0.35), "audio-input-microphone-symbolic", "麥克風開啟"},
      {false, false, with_alpha(kRed, 0.45), "microphone-disabled-symbolic", "麥克風已靜音"},
      {false, std::nullopt, with_alpha(kGray, 0.45), "microphone-sensitivity-muted-symbolic",
       "麥克風狀態未知"},
  };
  for (const auto& c : cases) {
    NativeCallCoreCameraStageFrame frame;
    frame.isSpeaking = c.speaking;
    frame.microphoneEnabled = c.enabled;
    auto overlay = new_camera_overlay();
    update_camera_overlay(overlay, 320, 180, frame);
    EXPECT_EQ(overlay.microphoneBackground.background, c.colour) << c.icon;
    EXPECT_EQ(overlay.microphoneIcon.iconName, c.icon);
    EXPECT_EQ(overlay.microphoneIcon.description, c.description);
    // Unlike the other badges, this one shows in each state, the unknown one included.
    EXPECT_FALSE(overlay.microphoneBackground.hidden);
  }
}

TEST(StageGeometry, BadgesFollowTheFrameFlags) {
  NativeCallCoreCameraStageFrame frame;
  frame.displayName = "Ada";
  auto overlay = new_camera_overlay();
  update_camera_overlay(overlay, 320, 180, frame);
  EXPECT_TRUE(overlay.nameBackground.hidden);
  EXPECT_EQ(overlay.nameLabel.text, "Ada");  // set while hidden too
  EXPECT_TRUE(overlay.recordingBackground.hidden);
  EXPECT_TRUE(overlay.screenShareBackground.hidden);
  // The same overlay is updated again, so the hidden marks of the first call must be cleared.
  frame.showDisplayName = frame.recordingActive = frame.isSharingScreen = true;
  update_camera_overlay(overlay, 320, 180, frame);
  EXPECT_FALSE(overlay.nameBackground.hidden);
  EXPECT_FALSE(overlay.recordingBackground.hidden);
  EXPECT_FALSE(overlay.screenShareBackground.hidden);
}

}  // namespace
