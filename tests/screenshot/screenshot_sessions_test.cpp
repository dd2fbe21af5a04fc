/*
 * Runs the life of a screenshot session against a fake display source and a fake application.
 * Creating a session captures the displays, stores them under an id made from the clock and
 * remembers which windows were hidden; removing it shows those windows again. The tests follow
 * that path, then its failures, where nothing may stay in the store and the hidden labels must
 * come back to the caller. The fixture builds a new store, source and application for each test,
 * so ids and request lists start fresh.
 */
#include <gtest/gtest.h>

#include "fake_app_port.h"
#include "fake_display_source.h"
#include "screenshot/screenshot_sessions.h"

namespace lumo::screenshot {
namespace {

using native::window::testing::FakeApp;
using testing::FakeDisplaySource;
using testing::solid_image;
using Kind = ScreenshotError::Kind;

// Describes an unnamed display at y 0. The size defaults match the small second display of the
// fixture.
DisplayInfo info(std::string id, double scale, std::int32_t x = 0, std::uint32_t width = 40,
                 std::uint32_t height = 30) {
  return {std::move(id), std::nullopt, scale, x, 0, width, height};
}

// A clock that stands still, so that session ids can be predicted. The number is captured by value
// because the returned function outlives the argument.
Clock fixed_clock(std::int64_t nanoseconds) {
  return [nanoseconds] {
    return std::chrono::system_clock::time_point(std::chrono::nanoseconds(nanoseconds));
  };
}

// The first display is 2879 pixels wide at scale 2, an odd width that forces rounding to 1440. The
// second starts at x 1440, where the rounded first one ends.
struct SessionFixture : ::testing::Test {
  ScreenshotSessionStore store;
  FakeDisplaySource source;
  FakeApp app{""};

  void SetUp() override {
    source.displays.push_back({info("7", 2, 0, 2879, 30), solid_image(2879, 30, {1, 2, 3, 255})});
    source.displays.push_back({info("9", 1, 1440, 40, 30), solid_image(40, 30, {9, 9, 9, 255})});
    app.add("main");
  }
};

TEST_F(SessionFixture, StoresEveryDisplayWithLogicalSizesAndSharedImages) {
  auto created = create_screenshot_session(store, source, fixed_clock(1234), {"main"});
  ASSERT_TRUE(created);
  EXPECT_EQ(created->session_id, "screenshot-1234");
  ASSERT_EQ(created->displays.size(), 2u);
  const auto& first = created->displays[0];
  EXPECT_EQ(first.id, "7");
  EXPECT_EQ(first.width, 2879u);
  EXPECT_EQ(first.logical_width, 1440u);  // round(1439.5)
  EXPECT_EQ(first.logical_height, 15u);
  EXPECT_EQ(created->displays[1].x, 1440);

  auto stored = screenshot_session(store, "screenshot-1234");
  ASSERT_TRUE(stored);
  // The session has to remember these labels, because remove_session is given only the id and must
  // know which windows to show.
  EXPECT_EQ(stored->hidden_window_labels, std::vector<std::string>{"main"});
  // One decoded image per display, shared by the answer and the store.
  EXPECT_EQ(stored->displays.at("7").image.get(), first.image.get());
  auto displays = session_displays(store, "screenshot-1234");
  ASSERT_TRUE(displays);
  EXPECT_EQ(displays->size(), 2u);
}

TEST_F(SessionFixture, LogicalLengthsRoundHalfAwayAndNeverReachZero) {
  // Half a unit rounds up: 1 / 2 = 0.5 gives 1, 3 / 2 = 1.5 gives 2 and 2879 / 2 = 1439.5 gives
  // 1440. A one pixel display therefore never ends up with length 0.
  EXPECT_EQ(logical_length(1, 2), 1u);
  EXPECT_EQ(logical_length(2879, 2), 1440u);
  EXPECT_EQ(logical_length(3, 2), 2u);
  EXPECT_EQ(logical_length(1920, 1), 1920u);
  // A time before the epoch is held at 0. A plain conversion of the negative count to unsigned
  // would give a huge number.
  EXPECT_EQ(session_number(std::chrono::system_clock::time_point(std::chrono::seconds(-5))), 0u);
}

TEST_F(SessionFixture, ARepeatedClockReadingGivesTwoSessions) {
  // Both readings are 55, so the second session moves on to 56. Reusing the id would mix up two
  // live sessions.
  auto first = create_screenshot_session(store, source, fixed_clock(55), {});
  auto second = create_screenshot_session(store, source, fixed_clock(55), {});
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->session_id, "screenshot-55");
  EXPECT_EQ(second->session_id, "screenshot-56");
  EXPECT_EQ(store.size(), 2u);
}

TEST_F(SessionFixture, FailuresStoreNothingAndHandBackTheHiddenLabels) {
  struct Case {
    const char* name;
    std::function<void(FakeDisplaySource&)> arrange;
    ScreenshotCommandError expected;
  };
  const std::vector<Case> cases = {
      {"no access, refused on request",
       [](FakeDisplaySource& s) { s.access = false; },
       {"permissionDenied", "permissionDenied"}},
      {"list fails",
       [](FakeDisplaySource& s) {
         s.list_error = ScreenshotError::capture_failed("XRRGetMonitors failed: BadMatch");
       },
       {"captureFailed", "captureFailed: XRRGetMonitors failed: BadMatch"}},
      {"no display",
       [](FakeDisplaySource& s) { s.displays.clear(); },
       {"displayNotFound", "displayNotFound"}},
      {"second display gone",
       [](FakeDisplaySource& s) {
         s.capture_errors["9"] = {Kind::DisplayNotFound, {}};
       },
       {"displayNotFound", "displayNotFound"}},
      {"truncated image",
       [](FakeDisplaySource& s) {
         s.capture_errors["7"] = ScreenshotError::capture_failed("X image buffer is truncated");
       },
       {"captureFailed", "captureFailed: X image buffer is truncated"}},
  };
  for (const auto& c : cases) {
    // Each case works on a copy of the untouched source, so the fault arranged for one case does
    // not reach the next.
    FakeDisplaySource local = source;
    c.arrange(local);
    auto created = create_screenshot_session(store, local, fixed_clock(1), {"main"});
    ASSERT_FALSE(created) << c.name;
    EXPECT_EQ(created.error().error, c.expected) << c.name;
    // No session exists after a failure, so the error is the only way for the caller to learn
    // which windows it must show again.
    EXPECT_EQ(created.error().hidden_window_labels, std::vector<std::string>{"main"}) << c.name;
  }
  // This also covers the case where display 7 was captured well and display 9 then failed: a
  // partial session must not be stored.
  EXPECT_EQ(store.size(), 0u);
}

TEST_F(SessionFixture, AccessIsAskedForOnceAndAGrantGoesAhead) {
  // Access is missing at first and granted when asked for, so the creation has to carry on after a
  // single request.
  source.access = false;
  source.grant_on_request = true;
  EXPECT_TRUE(create_screenshot_session(store, source, fixed_clock(1), {}));
  EXPECT_EQ(source.access_requests, 1);
}

TEST_F(SessionFixture, HideAndRestoreGoThroughTheWindowPorts) {
  auto window = app.find_window("main");
  auto hidden = hide_window_for_capture(*window);
  ASSERT_TRUE(hidden);
  EXPECT_EQ(*hidden, std::vector<std::string>{"main"});
  EXPECT_FALSE(app.window_state("main").visible);

  auto created = create_screenshot_session(store, source, fixed_clock(3), *hidden);
  ASSERT_TRUE(created);
  // The window stays hidden while the session lives and comes back when it is removed.
  EXPECT_FALSE(app.window_state("main").visible);
  ASSERT_TRUE(remove_session(store, app, created->session_id));
  EXPECT_TRUE(app.window_state("main").visible);
  // The order matters: the window is shown before it gets the focus.
  EXPECT_EQ(app.requests(), (std::vector<std::string>{"main.hide", "main.show", "main.set_focus"}));

  auto again = remove_session(store, app, created->session_id);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(),
            (ScreenshotCommandError{"captureFailed", "screenshot session not found"}));
  EXPECT_EQ(app.requests().size(), 3u);  // the second removal restores nothing
}

TEST_F(SessionFixture, HideFailureAndRestoreOfMissingOrFailingWindows) {
  app.journal->failing["main.hide"] = 1;
  auto window = app.find_window("main");
  auto hidden = hide_window_for_capture(*window);
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error(),
            (ScreenshotCommandError{"captureFailed", "hide window failed: main.hide failed"}));

  app.journal->failing["main.show"] = 1;
  // The label "gone" belongs to no open window. It must be skipped without keeping the next label,
  // "main", from being tried.
  restore_hidden_windows(app, {"gone", "main"});
  EXPECT_EQ(app.requests().back(), "main.show");  // no focus after a failed show
}

TEST_F(SessionFixture, LookupsOfUnknownIds) {
  // All three lookups answer the same error, so a caller can treat an unknown id in one way.
  const ScreenshotCommandError not_found{"captureFailed", "screenshot session not found"};
  EXPECT_EQ(screenshot_session(store, "screenshot-1").error(), not_found);
  EXPECT_EQ(session_displays(store, "screenshot-1").error(), not_found);
  EXPECT_EQ(remove_session(store, app, "screenshot-1").error(), not_found);
}

}  // namespace
}  // namespace lumo::screenshot
