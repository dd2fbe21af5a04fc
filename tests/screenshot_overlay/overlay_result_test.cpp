// From view points to the command's answer: the pixel rectangle, the annotation mapping, the
// scale, the display a screen shows, and the one response of a call.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "overlay_test_support.h"
#include "screenshot_overlay/overlay_interaction.h"
#include "screenshot_overlay/overlay_result.h"
#include "screenshot_overlay/overlay_shared.h"

namespace lumo::screenshot_overlay {
namespace {

using screenshot::ScreenshotAnnotationPoint;
using screenshot::ScreenshotAnnotationRect;
using screenshot::ScreenshotSelectionRect;

// The image is fixed at 2880 × 1800 pixels and the scale varies by case. In "retina", 10.25 × 2 =
// 20.5 and 20.75 × 2 = 41.5 round up to 21 and 42. In "thin", 0.2 × 2 = 0.4 still yields one pixel
// of width. In "past the right edge", 2800 + 200 would end at 3000, so the width is cut to 80. A
// negative origin moves to 0 while the size stays 10, so that rectangle is shifted rather than
// trimmed.
TEST(LogicalRectToPixelRect, RoundsClampsAndRefuses) {
  struct Case {
    const char* name;
    Rect rect;
    double scale;
    // Empty means the conversion must refuse the rectangle. A left edge at 1440 × 2 = 2880 is
    // refused because no image column remains to its right.
    std::optional<ScreenshotSelectionRect> expected;
  };
  const Case cases[] = {
      {"retina", {10.25, 20.75, 100.5, 50.5}, 2.0, ScreenshotSelectionRect{21, 42, 201, 101}},
      {"thin", {10, 10, 0.2, 10}, 2.0, ScreenshotSelectionRect{20, 20, 1, 20}},
      {"past the right edge", {1400, 0, 100, 10}, 2.0, ScreenshotSelectionRect{2800, 0, 80, 20}},
      {"left at the width", {1440, 0, 10, 10}, 2.0, std::nullopt},
      {"negative origin", {-5, -5, 10, 10}, 1.0, ScreenshotSelectionRect{0, 0, 10, 10}},
      {"zero width", {0, 0, 0, 10}, 1.0, std::nullopt},
      {"zero scale", {0, 0, 10, 10}, 0.0, std::nullopt},
      {"infinite scale", {0, 0, 10, 10}, INFINITY, std::nullopt},
      {"not a number", {NAN, 0, 10, 10}, 1.0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rect = logical_rect_to_pixel_rect(c.rect, 2880, 1800, c.scale);
    if (c.expected) {
      // ASSERT guards the dereference below. It also leaves the whole test at the first failing
      // case, and the trace names which one.
      ASSERT_TRUE(rect);
      EXPECT_EQ(*rect, *c.expected);
    } else {
      ASSERT_FALSE(rect);
      // The refusals share one code and message, whether the size, the scale or a coordinate was
      // at fault.
      EXPECT_EQ(rect.error().code, "invalidRect");
      EXPECT_EQ(rect.error().message, "invalid screenshot selection");
    }
  }
}

TEST(MapAnnotations, ClampsIntoTheCropAndTheRasterisersRanges) {
  // At scale 2 this selection is exactly the pixel rectangle below. An annotation point therefore
  // maps to (point − selection origin) × 2, relative to the crop and not to the screen.
  const Rect selection{10, 20, 100, 50};
  const ScreenshotSelectionRect pixels{20, 40, 200, 100};
  // The first four items each push a position or a size past a limit; the mosaic stays inside the
  // limits and shows the plain mapping.
  const std::vector<ScreenshotAnnotation> items = {
      {ScreenshotAnnotation::Brush{{{{110, 70}, {500, 500}, {15, 25}}, "#ffffff", 70}}},
      {ScreenshotAnnotation::Text{{110, 70}, "far", "#000000", 72}},
      {ScreenshotAnnotation::Text{{12, 21}, "near", "#000000", 3}},
      {ScreenshotAnnotation::Rectangle{{300, 300, 20, 20}, "#ff3b30", 0.25}},
      {ScreenshotAnnotation::Mosaic{{10, 20, 10, 10}, 8}},
  };
  const auto mapped = map_annotations(items, selection, 2.0, pixels);
  ASSERT_EQ(mapped.size(), items.size());
  const auto& brush = std::get<ScreenshotAnnotation::Brush>(mapped[0].value);
  // (110 − 10) × 2 = 200 and (70 − 20) × 2 = 100, so a brush point may lie on the crop's far edge.
  // The point at 500, 500 is pulled back to that same corner, and 15, 25 becomes 10, 10.
  EXPECT_EQ(brush.points,
            (std::vector<ScreenshotAnnotationPoint>{{200, 100}, {200, 100}, {10, 10}}));
  // 70 × 2 = 140, held to the upper limit of 128.
  EXPECT_EQ(brush.stroke_width, 128);
  const auto& far = std::get<ScreenshotAnnotation::Text>(mapped[1].value);
  // Text starts at a pixel inside the crop, so the corner that a brush point may keep as 200, 100
  // becomes 199, 99 here.
  EXPECT_EQ(far.point, (ScreenshotAnnotationPoint{199, 99}));
  EXPECT_EQ(far.font_size, 128);  // 72 points at 2 would be 144
  // 3 × 2 = 6, raised to the smallest font size of 8.
  EXPECT_EQ(std::get<ScreenshotAnnotation::Text>(mapped[2].value).font_size, 8);
  const auto& outside = std::get<ScreenshotAnnotation::Rectangle>(mapped[3].value);
  // The origin would be 580, 560. It is held to the last pixel, and the 40 × 40 size shrinks to
  // the single pixel left there, so the item is kept and the result still has one entry per input.
  EXPECT_EQ(outside.rect, (ScreenshotAnnotationRect{199, 99, 1, 1}));
  // 0.25 × 2 = 0.5, raised to the minimum stroke of 1.
  EXPECT_EQ(outside.stroke_width, 1);
  const auto& mosaic = std::get<ScreenshotAnnotation::Mosaic>(mapped[4].value);
  EXPECT_EQ(mosaic.rect, (ScreenshotAnnotationRect{0, 0, 20, 20}));
  EXPECT_EQ(mosaic.block_size, 16);
}

TEST(OverlayScale, MeasuredRatioWinsOverTheReportedFactor) {
  // 2880 / 1440 = 2 is used although the reported factor says 1.
  EXPECT_DOUBLE_EQ(overlay_scale(2880, 1800, 1440, 900, 1.0), 2.0);
  // With no usable width the height gives the ratio: 1800 / 900 = 2.
  EXPECT_DOUBLE_EQ(overlay_scale(2880, 1800, 0, 900, 1.0), 2.0);
  // Only when neither side can be measured does the reported factor count, and a factor that is
  // not a number falls back to 1.
  EXPECT_DOUBLE_EQ(overlay_scale(2880, 1800, 0, 0, 1.5), 1.5);
  EXPECT_DOUBLE_EQ(overlay_scale(2880, 1800, 0, 0, NAN), 1.0);
}

TEST(MatchDisplay, ByIdThenIndexThenNone) {
  std::vector<screenshot::ScreenshotSessionDisplay> displays(2);
  displays[0].id = "200";
  displays[1].id = "100";
  EXPECT_EQ(match_display(displays, 100, 0), 1U);  // reverse order: by number, not index
  // The id matches position 0 even though the index argument says 1, so the index is consulted
  // only after the ids fail.
  EXPECT_EQ(match_display(displays, 200, 1), 0U);
  EXPECT_EQ(match_display(displays, 7, 1), 1U);
  // Neither the id nor the index fits: 2 is one past the end of the two displays.
  EXPECT_EQ(match_display(displays, 7, 2), std::nullopt);
}

// Records, when closed, whether the response had been sent yet.
struct RecordingWindow final : OverlayWindow {
  explicit RecordingWindow(std::vector<std::string>& log, std::string name)
      : log(log), name(std::move(name)) {}
  void close() override { log.push_back(name); }
  // Borrowed, not owned: the vector has to outlive every call to close(). Both windows of a test
  // append to the same one, which makes the closing order visible.
  std::vector<std::string>& log;
  std::string name;
};

TEST(Finish, OnlyTheFirstDeliversAfterClosingEveryWindow) {
  auto view = testing_support::make_view(400, 300);
  std::vector<std::string> closed;
  view.state.shared->add_window(std::make_shared<RecordingWindow>(closed, "a"));
  view.state.shared->add_window(std::make_shared<RecordingWindow>(closed, "b"));
  // A real selection is made first, so that the later confirm would have something to deliver if
  // the call were still open.
  mouse_down(view.state, {10, 10});
  mouse_up(view.state, {100, 100});
  // Cancel and confirm queued one after the other.
  finish(view.state.shared, {NativeScreenshotOverlayResponse::Cancelled{}});
  (void)confirm_state(view.state, false);  // finds the call finished
  // Each name appears once, in the order the windows were added: the confirm that came second did
  // not close them again.
  EXPECT_EQ(closed, (std::vector<std::string>{"a", "b"}));
  auto response = view.receiver.receive();
  ASSERT_TRUE(response);
  EXPECT_TRUE(std::holds_alternative<NativeScreenshotOverlayResponse::Cancelled>(response->value));
  // The state still holds the shared object here, so this empty result does not depend on the
  // states being dropped, unlike in the next test.
  EXPECT_FALSE(view.receiver.receive());  // nothing more
}

TEST(Finish, DroppingEveryStateClosesTheChannel) {
  auto view = testing_support::make_view(400, 300);
  // The copy that make_view held went away when it returned, so this reset releases the last owner
  // and the sender with it. The receiver then reports the end instead of a response.
  view.state.shared.reset();
  EXPECT_FALSE(view.receiver.receive());
}

TEST(ConfirmState, InvalidSelectionIsDroppedAndNothingDelivered) {
  auto view = testing_support::make_view(400, 300, 1.0);
  mouse_down(view.state, {10, 10});
  mouse_up(view.state, {100, 100});
  // Set directly, after the gesture has built a toolbar. At scale 1 the image is 400 pixels wide,
  // so the conversion to pixels refuses a left edge of 400.
  view.state.selection = Rect{400, 0, 10, 10};  // left edge at the image's width
  EXPECT_FALSE(confirm_state(view.state, false));
  // The refused selection and its toolbar go together, while the call stays unfinished and can
  // still be answered later.
  EXPECT_FALSE(view.state.selection);
  EXPECT_FALSE(view.state.toolbar);
  EXPECT_FALSE(view.state.finished());
}

}  // namespace
}  // namespace lumo::screenshot_overlay
