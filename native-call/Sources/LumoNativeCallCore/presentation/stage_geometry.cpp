/*
 * Computes where the stages and tiles go and how a tile's badges look. Page rectangles are scaled
 * into the reference view and shifted into content view space; the host stores the result, and
 * tile_rect later makes it whole for drawing. Badges come in two steps: new_camera_overlay sets
 * the fixed styling once, then update_camera_overlay fills in what depends on the tile's size and
 * frame. The functions keep no state.
 */
#include "presentation/stage_geometry.h"

#include <algorithm>
#include <cmath>

namespace lumo::call_core::presentation {
namespace {

// max(value, floor), with NaN giving the floor.
double at_least(double value, double floor) {
  // The NaN test is needed because std::max returns its first argument when the comparison is
  // false, which would let NaN through.
  return std::isnan(value) ? floor : std::max(value, floor);
}

}  // namespace

double round_half_away(double value) {
  return std::round(value);
}

// With a 1600 x 1200 viewport over an 800 x 600 reference, an area at 100, 200 sized 400 x 300
// becomes 200 x 150 at x 50, top 100. Flipped, y is 100; unflipped, it is 600 - 100 - 150 = 350.
Rect page_rect_in_reference(double x, double y, double width, double height, double viewport_width,
                            double viewport_height, const ReferenceGeometry& reference) {
  // The floor of 1 keeps a zero or negative viewport from dividing by zero or mirroring the area.
  const double sx = reference.boundsInContent.width / at_least(viewport_width, 1);
  const double sy = reference.boundsInContent.height / at_least(viewport_height, 1);
  Rect rect;
  rect.width = at_least(width * sx, 1);
  rect.height = at_least(height * sy, 1);
  rect.x = at_least(x, 0) * sx;
  const double top = at_least(y, 0) * sy;
  rect.y = reference.flipped ? top : reference.boundsHeight - top - rect.height;
  return rect;
}

Rect page_rect_in_content(double x, double y, double width, double height, double viewport_width,
                          double viewport_height, const ReferenceGeometry& reference) {
  auto rect =
      page_rect_in_reference(x, y, width, height, viewport_width, viewport_height, reference);
  rect.x += reference.boundsInContent.x;
  rect.y += reference.boundsInContent.y;
  return rect;
}

// Each value is rounded on its own: x 10.5 gives 11, width 99.4 gives 99, height 0.2 gives 1.
Rect tile_rect(const protocol::NativeCallCoreCameraStageFrame& frame) {
  return {round_half_away(at_least(frame.x, 0)), round_half_away(at_least(frame.y, 0)),
          round_half_away(at_least(frame.width, 1)), round_half_away(at_least(frame.height, 1))};
}

NativeCallCoreCameraOverlayViews new_camera_overlay() {
  NativeCallCoreCameraOverlayViews overlay;
  const auto badge = with_alpha(kBlack, 0.45);
  for (auto* background : {&overlay.nameBackground, &overlay.recordingBackground,
                           &overlay.microphoneBackground, &overlay.screenShareBackground}) {
    background->background = badge;
    background->cornerRadius = 5;
  }
  overlay.nameLabel.textColour = kWhite;
  overlay.nameLabel.fontSize = 12;
  overlay.nameLabel.fontWeight = 500;
  overlay.nameLabel.truncateTail = true;
  overlay.recordingLabel.text = "錄音中";
  overlay.recordingLabel.textColour = kWhite;
  overlay.recordingLabel.fontSize = 11;
  overlay.recordingLabel.fontWeight = 500;
  // Replaces the shared dark badge, so it has to follow the loop.
  overlay.recordingBackground.background = with_alpha(kRed, 0.72);
  overlay.screenShareIcon.tint = kWhite;
  overlay.screenShareIcon.iconName = "screen-shared-symbolic";
  overlay.screenShareIcon.description = "正在共享螢幕";
  return overlay;
}

void update_camera_overlay(NativeCallCoreCameraOverlayViews& overlay, double w, double h,
                           const protocol::NativeCallCoreCameraStageFrame& frame) {
  // A tile 320 wide gets a 256 badge and a 240 label; at 80 wide the badge stops at 40 and the
  // label at 24.
  const double name_width = std::max(w - 64, 40.0);
  overlay.nameBackground.hidden = !frame.showDisplayName;
  overlay.nameLabel.text = frame.displayName;
  overlay.nameLabel.frame = {8, 5, name_width - 16, 16};
  overlay.nameBackground.frame = {12, 12, name_width, 26};

  overlay.recordingBackground.hidden = !frame.recordingActive;
  // The origin is at the bottom, so this sits near the top: for h = 180, y is 144 and the badge
  // ends 12 below the edge. On very short tiles y stays at 4.
  overlay.recordingBackground.frame = {12, std::max(h - 24 - 12, 4.0), 62, 24};
  overlay.recordingLabel.frame = {10, 4, 42, 16};

  overlay.microphoneBackground.hidden = false;
  overlay.microphoneBackground.frame = {std::max(w - 28 - 12, 4.0), std::max(h - 28 - 12, 4.0), 28,
                                        28};
  // Half of 28, which makes the badge a circle.
  overlay.microphoneBackground.cornerRadius = 14;
  // Speaking outranks the microphone state for the colour; the icon below still follows the
  // microphone. An empty microphoneEnabled means unknown, distinct from false.
  if (frame.isSpeaking) {
    overlay.microphoneBackground.background = with_alpha(kGreen, 0.65);
  } else if (!frame.microphoneEnabled) {
    overlay.microphoneBackground.background = with_alpha(kGray, 0.45);
  } else if (*frame.microphoneEnabled) {
    overlay.microphoneBackground.background = with_alpha(kGreen, 0.35);
  } else {
    overlay.microphoneBackground.background = with_alpha(kRed, 0.45);
  }
  overlay.microphoneIcon.frame = {6, 6, 16, 16};
  overlay.microphoneIcon.tint = kWhite;
  if (!frame.microphoneEnabled) {
    overlay.microphoneIcon.iconName = "microphone-sensitivity-muted-symbolic";
    overlay.microphoneIcon.description = "麥克風狀態未知";
  } else if (*frame.microphoneEnabled) {
    overlay.microphoneIcon.iconName = "audio-input-microphone-symbolic";
    overlay.microphoneIcon.description = "麥克風開啟";
  } else {
    overlay.microphoneIcon.iconName = "microphone-disabled-symbolic";
    overlay.microphoneIcon.description = "麥克風已靜音";
  }

  overlay.screenShareBackground.hidden = !frame.isSharingScreen;
  overlay.screenShareBackground.frame = {std::max(w - 26 - 12, 4.0), 12, 26, 26};
  overlay.screenShareIcon.frame = {5, 5, 16, 16};
}

}  // namespace lumo::call_core::presentation
