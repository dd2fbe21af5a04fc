// The window plugin's page commands and the rest of Window on windows held in memory: what each
// command leaves on the window and answers, in the units the page uses.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "lumo/framework/memory_window_system.h"
#include "plugins/builtin.h"

namespace lumo::framework {
namespace {

using std::chrono::milliseconds;

// Runs the plugin's commands against an app whose windows live in memory. A test calls a command
// through call() and then checks the answer, the stored window, or both.
class WindowCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Placed to the right of the monitor the memory system already has. Its work area starts 40
    // pixels down and is 1360 high, which the centering test relies on.
    windows.monitors.push_back(
        Monitor{"right", {1920, 0}, {2560, 1440}, 2, {1920, 40}, {2560, 1360}});
    windows.add("main");
  }

  // Calls a command of the window plugin as the page of `caller` does; its answer.
  std::pair<bool, Json> call(const std::string& command, Json payload = Json::object(),
                             const std::string& caller = "main") {
    InvokeRequest request;
    request.command = command;
    request.payload = std::move(payload);
    request.caller.window_label = caller;
    request.app = app.handle();
    // Stays empty until the resolver runs, which tells "no answer yet" apart from a null answer.
    std::optional<std::pair<bool, Json>> answer;
    Resolver resolver(command, [&](bool ok, Json value) { answer.emplace(ok, std::move(value)); });
    // at() throws for a name the plugin does not have, so a misspelt command fails the test.
    plugin->commands().at(command)(std::move(request), resolver);
    // A command may answer later from the main loop, so the loop runs until the answer is in, for
    // at most 10 seconds.
    EXPECT_TRUE(app.run_until([&] { return answer.has_value(); }, milliseconds{10000}));
    // After a timeout this gives a failed answer, so the caller's checks fail without reading an
    // empty optional.
    return answer.value_or(std::pair<bool, Json>{false, "no answer"});
  }

  // Must stay above `windows`, which refers into it; members are initialized in the order they are
  // declared.
  MemoryApp app;
  MemoryWindowSystem& windows = app.windows();
  std::unique_ptr<Plugin> plugin = plugins::window_plugin();
};

TEST_F(WindowCommands, GeometryIsReadAndSetInPhysicalPixelsAtTheWindowsScale) {
  // x = 2000 lies between 1920 and 4480, the span of the second monitor.
  windows.window("main").position = {2000, 100};  // on the scale-2 monitor
  EXPECT_EQ(call("set_size", {{"value", {{"type", "Physical"}, {"width", 1200}, {"height", 900}}}}),
            (std::pair<bool, Json>{true, nullptr}));
  EXPECT_EQ(windows.window("main").inner, (PhysicalSize{1200, 900}));
  EXPECT_EQ(
      call("set_min_size", {{"value", {{"type", "Physical"}, {"width", 800}, {"height", 600}}}})
          .first,
      true);
  // Limits are kept in logical units: 800 / 2 = 400 and 600 / 2 = 300.
  EXPECT_EQ(windows.window("main").min_size, (LogicalSize{400, 300}));
  // Null removes the limit instead of setting one.
  EXPECT_EQ(call("set_max_size", {{"value", nullptr}}).first, true);
  EXPECT_EQ(windows.window("main").max_size, std::nullopt);
  // The outer height is the inner 900 plus a 28 pixel title bar; the inner position below is lower
  // by the same 28.
  EXPECT_EQ(call("outer_size").second, (Json{{"width", 1200}, {"height", 928}}));
  EXPECT_EQ(call("inner_position").second, (Json{{"x", 2000}, {"y", 128}}));
  EXPECT_EQ(call("scale_factor").second, Json(2.0));
  EXPECT_EQ(call("center").first, true);
  // Centered by outer size in the work area: (2560 - 1200) / 2 = 680 and (1360 - 928) / 2 = 216,
  // added to the area's corner at 1920, 40.
  EXPECT_EQ(windows.window("main").position, (PhysicalPosition{1920 + 680, 40 + 216}));
  EXPECT_EQ(call("current_monitor").second["name"], "right");
  EXPECT_EQ(call("primary_monitor").second["name"], "memory");
  const Json all = call("available_monitors").second;
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]["scaleFactor"], 2.0);
}

TEST_F(WindowCommands, StateCommandsChangeWhatTheWindowSaysOfItself) {
  // A title outside ASCII must come back unchanged.
  EXPECT_EQ(call("set_title", {{"value", "收件箱"}}).first, true);
  EXPECT_EQ(call("title").second, "收件箱");
  EXPECT_EQ(call("set_always_on_top", {{"value", true}}).first, true);
  EXPECT_EQ(call("is_always_on_top").second, true);
  EXPECT_EQ(call("set_resizable", {{"value", false}}).first, true);
  EXPECT_EQ(call("is_resizable").second, false);
  EXPECT_EQ(call("set_skip_taskbar", {{"value", true}}).first, true);
  EXPECT_TRUE(windows.window("main").skip_taskbar);
  EXPECT_EQ(call("maximize").first, true);
  EXPECT_EQ(call("is_maximized").second, true);
  EXPECT_EQ(call("unmaximize").first, true);
  EXPECT_EQ(call("is_maximized").second, false);
  // Focused first, so that the later `is_focused` answer of false is due to minimizing.
  ASSERT_TRUE(app.handle().get_window("main")->set_focus());
  EXPECT_EQ(call("minimize").first, true);
  EXPECT_EQ(call("is_minimized").second, true);
  EXPECT_EQ(call("is_focused").second, false);
  // Another window by label; a label nobody has is refused.
  windows.add("widget").title = "widget";
  EXPECT_EQ(call("title", {{"label", "widget"}}).second, "widget");
  EXPECT_EQ(call("show", {{"label", "nobody"}}),
            (std::pair<bool, Json>{false, "window `nobody` not found"}));
}

TEST_F(WindowCommands, CreateCloseAndDestroy) {
  bool keep_main = true;
  app.on_window_event([&](const Window& window, const WindowEvent& event) {
    // Refuses only the close of `main`; `settings` closes normally. The flag stays true to the
    // end, so the final destroy succeeds in spite of this handler.
    if (event.kind == WindowEventKind::CloseRequested && window.label() == "main" && keep_main)
      event.prevent_close();
  });
  EXPECT_EQ(call("create", {{"options",
                             {{"label", "settings"},
                              {"title", "Settings"},
                              {"width", 400},
                              {"height", 300},
                              {"alwaysOnTop", true}}}})
                .first,
            true);
  // Refers to the stored window, so it must not be used once `settings` is closed below.
  const MemoryWindow& settings = windows.window("settings");
  EXPECT_TRUE(settings.visible);
  EXPECT_TRUE(settings.focused);
  EXPECT_TRUE(settings.always_on_top);
  // At scale 1 the logical 400 by 300 asked for is the same number of physical pixels.
  EXPECT_EQ(settings.inner, (PhysicalSize{400, 300}));
  // In the middle of the primary work area.
  EXPECT_EQ(settings.position, (PhysicalPosition{760, 361}));
  EXPECT_EQ(call("create", {{"options", {{"label", "settings"}}}}),
            (std::pair<bool, Json>{false, "a window with label `settings` already exists"}));
  EXPECT_EQ(call("get_all_windows").second, (Json{"main", "settings"}));

  EXPECT_EQ(call("close").first, true);  // prevented
  EXPECT_TRUE(windows.has_window("main"));
  EXPECT_EQ(call("close", {{"label", "settings"}}).first, true);
  EXPECT_FALSE(windows.has_window("settings"));
  EXPECT_EQ(call("destroy").first, true);  // not asked
  EXPECT_EQ(call("get_all_windows").second, Json::array());
}

TEST_F(WindowCommands, AcceleratorsDevtoolsInsetAndTheToolkitWindow) {
  Window main = *app.handle().get_window("main");
  int quits = 0;
  ASSERT_TRUE(main.add_accelerator("<Control>q", [&] { ++quits; }));
  // A modifier without a key is not an accelerator and is refused with the text as given.
  auto invalid = main.add_accelerator("<Control>", [] {});
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "invalid accelerator `<Control>`");
  EXPECT_FALSE(windows.user_presses("main", "<Control>q"));  // not focused
  ASSERT_TRUE(main.set_focus());
  EXPECT_TRUE(windows.user_presses("main", "<Control>q"));
  EXPECT_FALSE(windows.user_presses("main", "<Control>w"));
  // Of the three presses only the one with focus and a registered accelerator ran the callback.
  EXPECT_EQ(quits, 1);

  auto closed = main.open_devtools();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "developer tools are not enabled for window `main`");
  // Set on the stored window directly, so the same call that was just refused now succeeds.
  windows.window("main").devtools = true;
  ASSERT_TRUE(main.open_devtools());
  EXPECT_TRUE(windows.window("main").devtools_open);

  windows.window("main").content_inset =
      ContentInset{.top = 28, .right = 0, .bottom = 0, .left = 0};
  EXPECT_EQ(main.content_inset(), (ContentInset{.top = 28, .right = 0, .bottom = 0, .left = 0}));
  // A window held in memory has no toolkit window behind it.
  EXPECT_FALSE(main.native_handle());
  // These are outer bounds, so the size read back is exactly 600 by 500, title bar included.
  ASSERT_TRUE(main.set_outer_bounds({10, 20}, {600, 500}));
  EXPECT_EQ(main.outer_position(), (PhysicalPosition{10, 20}));
  EXPECT_EQ(main.outer_size(), (PhysicalSize{600, 500}));
  EXPECT_EQ(main.available_monitors()->size(), 2u);
}

TEST_F(WindowCommands, AConfiguredWindowIsBuiltAgainFromItsConfiguration) {
  WindowConfig config;
  config.label = "widget";
  config.width = 120;
  config.height = 160;
  // x = 1500 is on the first monitor, at scale 1, so the configured numbers and the physical ones
  // below are equal.
  config.x = 1500;
  config.y = 700;
  config.visible = false;
  config.skip_taskbar = true;
  app.add_window_config(config);
  ASSERT_TRUE(app.handle().create_configured_window("widget"));
  const MemoryWindow& widget = windows.window("widget");
  EXPECT_FALSE(widget.visible);
  EXPECT_TRUE(widget.skip_taskbar);
  EXPECT_EQ(widget.position, (PhysicalPosition{1500, 700}));
  EXPECT_EQ(widget.inner, (PhysicalSize{120, 160}));
  // Already there: nothing is built.
  ASSERT_TRUE(app.handle().create_configured_window("widget"));
  // The journal shows one creation after two calls: the second succeeded without building a
  // window.
  EXPECT_EQ(std::count(windows.journal->entries.begin(), windows.journal->entries.end(),
                       "create(widget)"),
            1);
  // A label with no configuration is an error, unlike one whose window already exists.
  EXPECT_FALSE(app.handle().create_configured_window("nothing"));
}

}  // namespace
}  // namespace lumo::framework
