// Window and the window lookup on windows held in memory: the fake window manager's late
// configure events, monitors and scale, focus, and calls made from a worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "lumo/framework/memory_window_system.h"

namespace lumo::framework {
namespace {

using std::chrono::milliseconds;

class MemoryWindows : public ::testing::Test {
 protected:
  MemoryApp app;
  MemoryWindowSystem& windows = app.windows();
  Window main() { return *app.handle().get_window("main"); }
};

TEST_F(MemoryWindows, AGeometryWaitEndsWithTheLateConfigureOrItsLimit) {
  windows.add("main");
  windows.late_configures = true;
  ASSERT_TRUE(main().set_position({300, 200}));
  ASSERT_TRUE(main().set_size({500, 400}));
  int ended = 0;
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
  windows.expire_geometry_waits();
  windows.deliver_configures();
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(windows.open_geometry_waits(), 0u);

  // Already there, or gone: at once.
  main().when_outer_geometry({0, 0}, std::nullopt, milliseconds{500}, [&] { ++ended; });
  EXPECT_EQ(ended, 3);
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
  windows.monitors.push_back(Monitor{"right", {1920, 0}, {2560, 1440}, 2, {1920, 0}, {2560, 1400}});
  windows.add("main").position = {2000, 50};
  EXPECT_EQ(main().scale_factor(), 2.0);
  auto monitor = main().current_monitor();
  ASSERT_TRUE(monitor && monitor->has_value());
  EXPECT_EQ((*monitor)->name, "right");
  EXPECT_EQ((*monitor)->work_area_size, (PhysicalSize{2560, 1400}));
  ASSERT_TRUE(main().set_size({500, 400}));
  EXPECT_EQ(main().inner_size(), (PhysicalSize{1000, 800}));
  auto primary = main().primary_monitor();
  ASSERT_TRUE(primary && primary->has_value());
  EXPECT_EQ((*primary)->name, "memory");
  // Off every monitor.
  ASSERT_TRUE(main().set_position({-5000, 0}));
  auto off = main().current_monitor();
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->has_value());
  EXPECT_EQ(main().scale_factor(), 1.0);
}

TEST_F(MemoryWindows, FocusTakesTheRequestsTheWindowManagerWantsAndMovesAway) {
  windows.add("main");
  windows.add("widget").focus_on_attempt = 2;
  ASSERT_TRUE(main().set_focus());
  EXPECT_EQ(main().is_focused(), true);
  Window widget = *app.handle().get_window("widget");
  ASSERT_TRUE(widget.set_focus());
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
  windows.journal->failing["main.set_skip_taskbar(true)"] = 2;
  ASSERT_TRUE(main().set_skip_taskbar(true));
  auto failed = main().set_skip_taskbar(true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "main.set_skip_taskbar(true) failed");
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
  app.handle().spawn([handle = app.handle(), &done, &moved] {
    auto window = handle.get_window("main");
    moved = window && window->set_position({7, 8}) &&
            window->outer_position() == Result<PhysicalPosition>(PhysicalPosition{7, 8});
    done = true;
  });
  ASSERT_TRUE(app.run_until([&] { return done.load(); }, milliseconds{5000}));
  EXPECT_TRUE(moved);
  EXPECT_EQ(windows.window("main").position, (PhysicalPosition{7, 8}));
}

}  // namespace
}  // namespace lumo::framework
