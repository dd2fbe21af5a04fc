// What the application does when its windows report events: the main window's close, focus,
// minimize and resize, and the widget's focus, on windows held in memory whose fake window
// manager delivers the events as GTK does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "lib/window_events.h"
#include "lumo/framework/memory_window_system.h"
#include "native/window/framework_window_port.h"

namespace lumo::app_lib {
namespace {

using framework::MemoryApp;
using framework::MemoryWindow;
using framework::PhysicalPosition;
using framework::PhysicalSize;
using std::chrono::milliseconds;

constexpr milliseconds kLimit{10000};

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumo-events-XXXXXX").string();
  return ::mkdtemp(pattern.data());
}

class WindowEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    // No session bus: the launcher badge has nowhere to go (and must not stop anything).
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumo-test-bus", 1);
    app.on_window_event(
        [this](const framework::Window& window, const framework::WindowEvent& event) {
          handle_window_event(app.handle(), window, event);
        });
    native::window::window_state(app.handle()).widget_session_enabled = true;
    main = &app.windows().add("main");
    widget = &app.windows().add("widget");
    widget->visible = false;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  bool turn_until(const std::function<bool()>& done) const { return app.run_until(done, kLimit); }
  [[nodiscard]] bool requested(const std::string& request) const {
    const auto& entries = app.windows().journal->entries;
    return std::find(entries.begin(), entries.end(), request) != entries.end();
  }

  std::filesystem::path dir = make_temp_dir();
  MemoryApp app{framework::Paths{.config_dir = dir.string()}};
  MemoryWindow* main = nullptr;
  MemoryWindow* widget = nullptr;
};

TEST_F(WindowEvents, ClosingTheMainWindowHidesItToTheWidgetInsteadOfEndingIt) {
  app.windows().user_closes("main");
  ASSERT_TRUE(turn_until([&] { return !main->visible && widget->visible; }));
  EXPECT_TRUE(app.handle().get_window("main"));
  EXPECT_TRUE(main->skip_taskbar);
  // The user's widget choice is kept: the close wrote no preference.
  EXPECT_FALSE(std::filesystem::exists(dir / "widget-state.json"));
}

TEST_F(WindowEvents, MinimizingTheMainWindowBringsUpTheWidgetAndRestoringItPutsItAway) {
  ASSERT_TRUE(app.handle().get_window("main")->set_focus());
  // The focus gained runs the restore repair and the widget rule: the widget stays away.
  ASSERT_TRUE(turn_until([&] { return requested("widget.hide"); }));
  app.windows().user_minimizes("main");
  ASSERT_TRUE(turn_until([&] { return widget->visible; }));
  // The user restores it from the task bar: the window manager maps it and gives it the focus.
  main->minimized = false;
  app.windows().user_focuses("main");
  ASSERT_TRUE(turn_until([&] { return !widget->visible; }));
  EXPECT_TRUE(main->visible);
}

TEST_F(WindowEvents, TheWidgetLosingTheFocusClosesItsContextMenu) {
  std::atomic<int> closes{0};
  app.handle().listen("widget-context-menu-close", [&](const std::string&) { ++closes; });
  widget->visible = true;
  app.windows().user_focuses("widget");
  app.windows().user_focuses("main");
  ASSERT_TRUE(turn_until([&] { return closes.load() == 1; }));
  // The main window losing it does not.
  app.windows().user_focuses("widget");
  app.windows().user_focuses(std::nullopt);
  ASSERT_TRUE(turn_until([&] { return closes.load() == 2; }));
}

TEST_F(WindowEvents, AMainWindowResizedBeyondTheWorkAreaIsFittedBackIntoIt) {
  const framework::Monitor& monitor = app.windows().monitors.front();
  app.windows().user_moves("main", {300, 200});
  app.windows().user_resizes("main", {2400, 1300});
  const auto inside = [&] {
    const PhysicalPosition at = main->position;
    const PhysicalSize outer{main->inner.width + main->frame.width,
                             main->inner.height + main->frame.height};
    return at.x >= monitor.work_area_position.x && at.y >= monitor.work_area_position.y &&
           at.x + static_cast<std::int64_t>(outer.width) <=
               monitor.work_area_position.x +
                   static_cast<std::int64_t>(monitor.work_area_size.width) &&
           at.y + static_cast<std::int64_t>(outer.height) <=
               monitor.work_area_position.y +
                   static_cast<std::int64_t>(monitor.work_area_size.height);
  };
  ASSERT_TRUE(turn_until(inside)) << main->position.x << "," << main->position.y << " "
                                  << main->inner.width << "x" << main->inner.height;
}

}  // namespace
}  // namespace lumo::app_lib
