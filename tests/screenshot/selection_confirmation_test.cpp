/*
 * Takes a selection from request to PNG: find the session and display, crop the capture, draw the
 * annotations, encode, and end the session. The render step is handed to a runner passed in by the
 * caller, and these tests use one that runs it at once, so no thread is involved. The crop is
 * tested alone first, then the whole path through confirm_now. A success removes the session and
 * shows its windows, while a failure leaves both as they were, which the tests use to confirm
 * again after an error.
 */
#include <gtest/gtest.h>

#include <optional>

#include "fake_app_port.h"
#include "fake_display_source.h"
#include "lumo/base64.h"
#include "screenshot/selection_confirmation.h"
#include "screenshot_capture/png_codec.h"

namespace lumo::screenshot {
namespace {

using native::window::testing::FakeApp;
using screenshot_capture::RgbaImage;
using testing::FakeDisplaySource;
using testing::solid_image;

// Runs the render on the calling thread and passes its result straight on, so the answer is there
// before the confirmation call returns.
const RunRender kInline = [](std::function<RenderResult()> render, RenderDone then) {
  then(render());
};

// The outcome of a confirmation whose render runs at once.
RenderResult confirm_now(ScreenshotSessionStore& store, native::window::AppPort& app,
                         ConfirmSelectionRequest request, const RunRender& run) {
  // The callback writes to this local by reference, which holds only while the runner answers
  // before the call returns. It stays empty when no answer came, and that is turned into an error
  // of its own below.
  std::optional<RenderResult> outcome;
  confirm_screenshot_selection(store, app, std::move(request), run,
                               [&outcome](RenderResult done) { outcome = done; });
  if (!outcome)
    return fail(ScreenshotCommandError::make("test", "no answer"));
  return std::move(*outcome);
}

TEST(CropImageTest, RectanglesOnA1920By1080Capture) {
  const RgbaImage capture = solid_image(1920, 1080, {1, 2, 3, 255});
  struct Case {
    ScreenshotSelectionRect rect;
    bool ok;
  };
  // The limits are exact: x 1 with width 1920 ends at 1921 and fails, while the single pixel at
  // (1919, 1079) is the last valid one. With x 4294967295 and width 1, a 32-bit sum would wrap to
  // 0 and look valid, so the check has to withstand overflow. An empty rectangle is refused too.
  const Case cases[] = {
      {{0, 0, 1920, 1080}, true},
      {{1, 0, 1920, 1080}, false},
      {{1920, 0, 1, 1}, false},
      {{4294967295u, 0, 1, 1}, false},
      {{0, 4294967295u, 1, 4294967295u}, false},
      {{0, 0, 0, 5}, false},
      {{1919, 1079, 1, 1}, true},
  };
  for (const auto& c : cases) {
    auto crop = crop_image(capture, c.rect);
    EXPECT_EQ(crop.has_value(), c.ok) << c.rect.x << "," << c.rect.y;
    if (!c.ok) {
      EXPECT_EQ(crop.error().code(), "invalidRect");
    }
  }
  RgbaImage marked = solid_image(4, 4, {0, 0, 0, 255});
  // The marked pixel sits at the corner of the crop, so it must land on (0, 0). Swapped axes or an
  // offset of one would move it.
  marked.pixel(2, 1)[0] = 77;
  auto crop = crop_image(marked, {2, 1, 2, 2});
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->pixel(0, 0)[0], 77);
  EXPECT_EQ(crop->pixel(1, 1)[0], 0);
}

struct ConfirmFixture : ::testing::Test {
  ScreenshotSessionStore store;
  FakeDisplaySource source;
  FakeApp app{""};
  std::string id;

  void SetUp() override {
    RgbaImage image = solid_image(64, 48, {10, 20, 30, 255});
    // The one odd pixel is at (5, 6), the corner of the rectangle that request() selects, so it
    // becomes pixel (0, 0) of the answer.
    image.pixel(5, 6)[1] = 99;
    source.displays.push_back({{"42", std::nullopt, 1, 0, 0, 64, 48}, image});
    // The window starts hidden, as it would be during a capture, so that its return can be seen
    // when the session ends.
    app.add("main")->visible = false;
    auto created = create_screenshot_session(store, source, {}, {"main"});
    ASSERT_TRUE(created);
    id = created->session_id;
  }

  ConfirmSelectionRequest request(std::vector<ScreenshotAnnotation> annotations = {}) {
    return {id, "42", {5, 6, 20, 10}, std::move(annotations)};
  }
};

TEST_F(ConfirmFixture, WithoutAnnotationsAnswersTheCropsPngAndEndsTheSession) {
  auto confirmed = confirm_now(store, app, request(), kInline);
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(confirmed->width, 20u);
  EXPECT_EQ(confirmed->height, 10u);
  auto crop = crop_image(source.displays[0].image, {5, 6, 20, 10});
  ASSERT_TRUE(crop);
  EXPECT_EQ(confirmed->image_base64, base64_encode(*screenshot_capture::encode_png(*crop)));
  auto decoded = screenshot_capture::decode_png(*base64_decode(confirmed->image_base64));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixel(0, 0)[1], 99);

  EXPECT_TRUE(app.window_state("main").visible);  // shown again with the session's end
  auto again = confirm_now(store, app, request(), kInline);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(),
            (ScreenshotCommandError{"captureFailed", "screenshot session not found"}));
}

TEST_F(ConfirmFixture, AFailedConfirmationKeepsTheSessionForAnotherTry) {
  // A line needs more than this single point, so the render fails after the session and the
  // display have been found.
  const ScreenshotAnnotation bad{ScreenshotAnnotation::Line{{{{0, 0}}, "#ff0000", 2}}};
  auto failed = confirm_now(store, app, request({bad}), kInline);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "invalidAnnotation");
  EXPECT_FALSE(app.window_state("main").visible);

  auto rect = request();
  // One pixel wider than the 64 pixel capture.
  rect.rect = {0, 0, 65, 1};
  EXPECT_EQ(confirm_now(store, app, rect, kInline).error(),
            (ScreenshotCommandError{"invalidRect", "invalidRect"}));

  // Annotation coordinates count from the corner of the crop, not of the display: the line runs
  // from the first to the last pixel of the 20 by 10 crop, so pixel (0, 0) turns red.
  const ScreenshotAnnotation good{ScreenshotAnnotation::Line{{{{0, 0}, {19, 9}}, "#ff0000", 2}}};
  auto confirmed = confirm_now(store, app, request({good}), kInline);
  ASSERT_TRUE(confirmed);
  auto decoded = screenshot_capture::decode_png(*base64_decode(confirmed->image_base64));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixel(0, 0)[0], 255);
  EXPECT_EQ(store.size(), 0u);
}

TEST_F(ConfirmFixture, ChecksComeInOrder) {
  // Everything is wrong at first, and each step mends only what was just reported. That shows the
  // order: session id given, display id given, session found, display found. The empty rectangle
  // never gets reported, because its check comes after these.
  ConfirmSelectionRequest none{std::nullopt, std::nullopt, {0, 0, 0, 0}, {}};
  EXPECT_EQ(confirm_now(store, app, none, kInline).error(),
            (ScreenshotCommandError{"captureFailed", "missing sessionId"}));
  none.session_id = "screenshot-0";
  EXPECT_EQ(confirm_now(store, app, none, kInline).error(),
            (ScreenshotCommandError{"displayNotFound", "missing displayId"}));
  none.display_id = "42";
  EXPECT_EQ(confirm_now(store, app, none, kInline).error(),
            (ScreenshotCommandError{"captureFailed", "screenshot session not found"}));
  none.session_id = id;
  none.display_id = "43";
  EXPECT_EQ(confirm_now(store, app, none, kInline).error(),
            (ScreenshotCommandError{"displayNotFound", "displayNotFound"}));

  // A pool task that never ran is a capture failure of its own, and the session stays.
  const RunRender dropped = [](std::function<RenderResult()>, RenderDone then) {
    then(fail(std::string("task was cancelled")));
  };
  EXPECT_EQ(confirm_now(store, app, request(), dropped).error(),
            (ScreenshotCommandError{"captureFailed", "task was cancelled"}));
  EXPECT_EQ(store.size(), 1u);
}

}  // namespace
}  // namespace lumo::screenshot
