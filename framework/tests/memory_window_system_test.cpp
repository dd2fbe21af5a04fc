// Window and the window lookup on windows held in memory: the fake window manager's late
// configure events, monitors and scale, focus, and calls made from a worker.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "lumo/framework/memory_window_system.h"

namespace lumo::framework {
namespace {

using std::chrono::milliseconds;

// `windows` refers into `app`, so `app` has to be declared first. main() looks the window up anew
// on each call and dereferences the result unchecked: a test must add "main" before calling it,
// and may not call it once the window is removed.
class MemoryWindows : public ::testing::Test {
 protected:
  MemoryApp app;
  MemoryWindowSystem& windows = app.windows();
  Window main() { return *app.handle().get_window("main"); }
};

// Follows a geometry wait through its possible endings, with `ended` counting callbacks across the
// whole test: the configure arrives (1), the limit passes (2), the geometry is already right (3),
// the window is gone (4). A wait that fired twice would push the count past the next expectation.
TEST_F(MemoryWindows, AGeometryWaitEndsWithTheLateConfigureOrItsLimit) {
  windows.add("main");
  // From here a request succeeds without changing the geometry; the change is held back until
  // deliver_configures().
  windows.late_configures = true;
  ASSERT_TRUE(main().set_position({300, 200}));
  ASSERT_TRUE(main().set_size({500, 400}));
  int ended = 0;
  // The wait is for the outer size, while set_size gave the content size: 400 high plus 28 for the
  // frame makes 428.
  main().when_outer_geometry({300, 200}, PhysicalSize{500, 428}, milliseconds{500},
                             [&] { ++ended; });
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(main().outer_position(), (PhysicalPosition{100, 100}));
  windows.deliver_configures();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(main().outer_position(), (PhysicalPosition{300, 200}));
  EXPECT_EQ(main().outer_size(), (PhysicalSize{500, 428}));

  // A window manager that never carries the move out: the wait ends with its limit, once.
  ASSERT_TRUE(main().set_position({0, 0}));
  main().when_outer_geometry({0, 0}, std::nullopt, milliseconds{500}, [&] { ++ended; });
  // The limit ends the wait before the move is carried out. The configure delivered next does
  // bring the window to 0,0, but must not run the callback a second time. It also sets up the
  // following wait, which finds the window already there.
  windows.expire_geometry_waits();
  windows.deliver_configures();
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(windows.open_geometry_waits(), 0u);

  // Already there, or gone: at once.
  main().when_outer_geometry({0, 0}, std::nullopt, milliseconds{500}, [&] { ++ended; });
  EXPECT_EQ(ended, 3);
  // Taken before the removal, since the lookup finds nothing afterwards. The handle outlives its
  // window: a wait on it still runs its callback, so no caller is left waiting, and a request
  // returns an error naming the label.
  Window gone = main();
  windows.remove("main");
  gone.when_outer_geometry({1, 1}, std::nullopt, milliseconds{500}, [&] { ++ended; });
  EXPECT_EQ(ended, 4);
  EXPECT_FALSE(app.handle().get_window("main"));
  auto failed = gone.show();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "window `main` not found");
}

TEST_F(MemoryWindows, TheMonitorUnderTheWindowGivesItsScaleAndWorkArea) {
  // Placed to the right of the monitor that is there from the start, with scale 2 and a work area
  // 40 pixels shorter than the full height.
  windows.monitors.push_back(Monitor{"right", {1920, 0}, {2560, 1440}, 2, {1920, 0}, {2560, 1400}});
  // x = 2000 lies between 1920 and 4480, so the window is on "right".
  windows.add("main").position = {2000, 50};
  EXPECT_EQ(main().scale_factor(), 2.0);
  auto monitor = main().current_monitor();
  ASSERT_TRUE(monitor && monitor->has_value());
  EXPECT_EQ((*monitor)->name, "right");
  EXPECT_EQ((*monitor)->work_area_size, (PhysicalSize{2560, 1400}));
  // Sizes are requested in logical units and read back in physical ones: 500x400 at scale 2 gives
  // 1000x800.
  ASSERT_TRUE(main().set_size({500, 400}));
  EXPECT_EQ(main().inner_size(), (PhysicalSize{1000, 800}));
  auto primary = main().primary_monitor();
  ASSERT_TRUE(primary && primary->has_value());
  EXPECT_EQ((*primary)->name, "memory");
  // Off every monitor.
  ASSERT_TRUE(main().set_position({-5000, 0}));
  // The result has two layers: the query itself succeeds, and the optional inside is empty because
  // no monitor holds the window. The scale then falls back to 1.
  auto off = main().current_monitor();
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->has_value());
  EXPECT_EQ(main().scale_factor(), 1.0);
}

TEST_F(MemoryWindows, FocusTakesTheRequestsTheWindowManagerWantsAndMovesAway) {
  windows.add("main");
  // The first focus request for this window is accepted without effect and the second one takes.
  windows.add("widget").focus_on_attempt = 2;
  ASSERT_TRUE(main().set_focus());
  EXPECT_EQ(main().is_focused(), true);
  Window widget = *app.handle().get_window("widget");
  ASSERT_TRUE(widget.set_focus());
  // A successful set_focus() says that the request was made, not that the window has the focus;
  // callers have to ask is_focused().
  EXPECT_EQ(widget.is_focused(), false);
  ASSERT_TRUE(widget.set_focus());
  EXPECT_EQ(widget.is_focused(), true);
  EXPECT_EQ(main().is_focused(), false);
  // A hidden window is not given the focus.
  ASSERT_TRUE(main().hide());
  ASSERT_TRUE(main().set_focus());
  EXPECT_EQ(main().is_focused(), false);
}

TEST_F(MemoryWindows, RequestsAreJournalledAndFailWhereInjected) {
  windows.add("main");
  // The key is the journal text of a request and the number says which occurrence fails, so the
  // first call succeeds and the second does not.
  windows.journal->failing["main.set_skip_taskbar(true)"] = 2;
  ASSERT_TRUE(main().set_skip_taskbar(true));
  auto failed = main().set_skip_taskbar(true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "main.set_skip_taskbar(true) failed");
  // The failed request leaves the state set by the first one. This query is journalled too, so it
  // has to come before the comparison below, which expects it as the third entry.
  EXPECT_EQ(main().is_skip_taskbar(), true);
  EXPECT_EQ(windows.journal->entries,
            (std::vector<std::string>{"main.set_skip_taskbar(true)", "main.set_skip_taskbar(true)",
                                      "main.is_skip_taskbar"}));
}

// A worker's window calls are carried to the main thread, which answers while its loop turns.
TEST_F(MemoryWindows, CallsFromAWorkerRunOnTheMainThread) {
  windows.add("main");
  std::atomic<bool> done{false};
  std::atomic<bool> moved{false};
  // The handle is captured by value for the worker, the flags by reference. `moved` is written
  // before `done`, so it is final once the main thread sees `done`.
  app.handle().spawn([handle = app.handle(), &done, &moved] {
    auto window = handle.get_window("main");
    moved = window && window->set_position({7, 8}) &&
            window->outer_position() == Result<PhysicalPosition>(PhysicalPosition{7, 8});
    done = true;
  });
  // The main loop must turn here: blocking on the worker instead would leave its window calls
  // without an answer.
  ASSERT_TRUE(app.run_until([&] { return done.load(); }, milliseconds{5000}));
  EXPECT_TRUE(moved);
  EXPECT_EQ(windows.window("main").position, (PhysicalPosition{7, 8}));
}

// Turns an event into one line of text, so that a whole sequence, order included, can be compared
// with a list of strings.
std::string describe(const Window& window, const WindowEvent& event) {
  switch (event.kind) {
    case WindowEventKind::Resized:
      return fmt::format("{} resized {}x{}", window.label(), event.size.width, event.size.height);
    case WindowEventKind::Moved:
      return fmt::format("{} moved {},{}", window.label(), event.position.x, event.position.y);
    case WindowEventKind::CloseRequested:
      return window.label() + " close requested";
    case WindowEventKind::Destroyed:
      return window.label() + " destroyed";
    case WindowEventKind::Focused:
      return fmt::format("{} focused {}", window.label(), event.focused);
    case WindowEventKind::ScaleFactorChanged:
      return fmt::format("{} scale {}", window.label(), event.scale_factor);
  }
  return "?";
}

// Records the events of all windows as text and can veto one window's close: the window whose
// label equals `keep_open` stays. A test sets the label before it closes anything.
class MemoryWindowEvents : public MemoryWindows {
 protected:
  void SetUp() override {
    app.on_window_event([this](const Window& window, const WindowEvent& event) {
      // Recorded before the veto, so a close that is prevented still shows up as requested.
      seen.push_back(describe(window, event));
      if (event.kind == WindowEventKind::CloseRequested && window.label() == keep_open)
        event.prevent_close();
    });
  }
  // The events delivered so far, once the main loop has run what was posted before this call;
  // clears them.
  std::vector<std::string> delivered() {
    bool reached = false;
    // Work posted to the main loop runs in order, so once this marker has run, the events posted
    // earlier have been delivered.
    app.handle().run_on_main_thread([&] { reached = true; });
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
    EXPECT_TRUE(app.run_until([&] { return reached; }, milliseconds{10000}));
    return std::exchange(seen, {});
  }

  std::vector<std::string> seen;
  std::string keep_open;
};

TEST_F(MemoryWindowEvents, GeometryEventsComeFromTheMainLoopOnceTheConfigureArrives) {
  windows.monitors.push_back(Monitor{"right", {1920, 0}, {2560, 1440}, 2, {1920, 0}, {2560, 1400}});
  windows.add("main").position = {40, 50};
  windows.late_configures = true;
  ASSERT_TRUE(main().set_position({300, 200}));
  ASSERT_TRUE(main().set_size({500, 400}));
  EXPECT_EQ(delivered(), std::vector<std::string>{});
  windows.deliver_configures();
  EXPECT_TRUE(seen.empty());  // not inside the request: from the main loop
  // The resize event carries the content size, 500x400, without the 28 pixels of frame that
  // outer_size() includes.
  EXPECT_EQ(delivered(), (std::vector<std::string>{"main moved 300,200", "main resized 500x400"}));

  // The same geometry again reports nothing; a drag onto the scale-2 monitor reports the move
  // and the new scale.
  windows.late_configures = false;
  ASSERT_TRUE(main().set_position({300, 200}));
  // x = 2000 is on the scale-2 monitor, so one drag gives two events, the move first. The resize
  // after it is already in physical pixels and is reported as 640x480, not doubled.
  windows.user_moves("main", {2000, 50});
  windows.user_resizes("main", {640, 480});
  EXPECT_EQ(delivered(), (std::vector<std::string>{"main moved 2000,50", "main scale 2",
                                                   "main resized 640x480"}));

  // A hidden window reports nothing; a window shown for the first time reports its geometry.
  ASSERT_TRUE(main().hide());
  ASSERT_TRUE(main().set_position({10, 10}));
  EXPECT_EQ(delivered(), std::vector<std::string>{});
  ASSERT_TRUE(main().show());
  // The move made while hidden was held back, not lost. 10,10 is on the first monitor again, so
  // the scale goes from 2 back to 1 with it.
  EXPECT_EQ(delivered(), (std::vector<std::string>{"main moved 10,10", "main scale 1"}));
}

TEST_F(MemoryWindowEvents, FocusMovesWithFocusOutBeforeFocusIn) {
  windows.add("main");
  windows.add("widget");
  Window widget = *app.handle().get_window("widget");
  ASSERT_TRUE(main().set_focus());
  ASSERT_TRUE(widget.set_focus());
  ASSERT_TRUE(widget.set_focus());  // already focused: nothing new
  windows.user_focuses("main");
  windows.user_focuses(std::nullopt);  // another application
  // Taking the focus from another window gives a pair, the loser first; giving it up to another
  // application gives a single "focused false".
  EXPECT_EQ(delivered(), (std::vector<std::string>{"main focused true", "main focused false",
                                                   "widget focused true", "widget focused false",
                                                   "main focused true", "main focused false"}));
  windows.user_focuses("widget");
  windows.user_minimizes("widget");
  // Minimizing has already taken the focus from the widget, so main gains it with no further
  // focus-out before it.
  ASSERT_TRUE(main().set_focus());
  ASSERT_TRUE(main().hide());
  windows.user_focuses("main");  // hidden: cannot be clicked
  EXPECT_EQ(delivered(), (std::vector<std::string>{"widget focused true", "widget focused false",
                                                   "main focused true", "main focused false"}));
  EXPECT_EQ(widget.is_minimized(), true);
}

TEST_F(MemoryWindowEvents, AClosePreventedKeepsTheWindowAndOneAllowedDestroysIt) {
  windows.add("main");
  windows.add("widget");
  keep_open = "main";
  windows.user_closes("main");
  // The widget is not the window in `keep_open`, so its request goes through and the destruction
  // follows at once.
  windows.user_closes("widget");
  // Delivered at once, as GTK's close request and destroy signal.
  EXPECT_EQ(seen, (std::vector<std::string>{"main close requested", "widget close requested",
                                            "widget destroyed"}));
  EXPECT_TRUE(app.handle().get_window("main"));
  EXPECT_FALSE(app.handle().get_window("widget"));
  // Removing the window destroys it although `keep_open` still names it: the veto covers close
  // requests, not removal.
  windows.remove("main");
  EXPECT_EQ(seen.back(), "main destroyed");
}

}  // namespace
}  // namespace lumo::framework
