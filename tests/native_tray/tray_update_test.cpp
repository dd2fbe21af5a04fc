// The tray's setup, update and handlers against an in-memory tray and the in-memory window
// system: the order of the changes, where a failure stops them, the log lines, and what each
// menu item does to the windows.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "native/tray/tray.h"
#include "native/tray/tray_icon.h"
#include "native/window/unread_projection.h"
#include "native/window/widget_preference.h"
#include "native/window/window_visibility.h"
#include "native_window/fake_app_port.h"
#include "native_window/log_capture.h"

namespace lumo::native::tray {
namespace {

using window::testing::FakeApp;
using window::testing::LogCapture;
using window::testing::TempDir;

class FakeTray final : public TrayBackend {
 public:
  Result<void> set_tooltip(const std::string& value) override {
    if (auto hook = std::exchange(on_first_tooltip, nullptr))
      hook();
    return change("set_tooltip", [&] { tooltip = value; });
  }
  Result<void> set_icon(const RgbaImage& value) override {
    return change("set_icon", [&] { icon = value; });
  }
  Result<void> set_title(const std::string& value) override {
    return change("set_title", [&] { title = value; });
  }
  [[nodiscard]] bool has_menu_item(std::string_view id) const override {
    return menu.contains(std::string(id));
  }
  Result<void> set_menu_item_text(std::string_view id, const std::string& text) override {
    return change("set_menu_item_text", [&] { menu[std::string(id)] = text; });
  }

  std::function<void()> on_first_tooltip;
  std::vector<std::string> changes;
  std::string failing;
  std::string tooltip;
  std::string title = "(never set)";
  std::optional<RgbaImage> icon;
  std::map<std::string, std::string, std::less<>> menu = {{"tray_unread_count", "未讀消息：0"}};

 private:
  template <class F>
  Result<void> change(const std::string& name, F&& effect) {
    changes.push_back(name);
    if (name == failing)
      return fail(name + " failed");
    effect();
    return {};
  }
};

class TrayUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard lock(tray_unread_count_cell().mutex);
    tray_unread_count_cell().value = 0;
  }
  std::uint32_t stored() {
    std::lock_guard lock(tray_unread_count_cell().mutex);
    return tray_unread_count_cell().value;
  }

  LogCapture log;
  FakeTray tray;
};

TEST_F(TrayUpdate, SevenSetsEveryPartAndLogsBothLines) {
  ASSERT_TRUE(update_tray_unread_count(&tray, 7));
  EXPECT_EQ(tray.changes, (std::vector<std::string>{"set_tooltip", "set_icon", "set_title",
                                                    "set_menu_item_text"}));
  EXPECT_EQ(tray.tooltip, "LumoClient个人版 (7)");
  EXPECT_EQ(tray.title, "7");
  EXPECT_EQ(tray.menu["tray_unread_count"], "未讀消息：7");
  EXPECT_EQ(tray.icon, tray_icon_image(7, true));
  EXPECT_EQ(log.with_prefix("[tray]"),
            (std::vector<std::string>{
                "[tray] phase=update_unread_count_start unread_count=7 previous_unread_count=0 "
                "tray_found=true menu_found=true tooltip=LumoClient个人版 (7) "
                "menu_text=未讀消息：7 status_title=7",
                "[tray] phase=update_unread_count_done unread_count=7 "
                "tooltip=LumoClient个人版 (7) menu_text=未讀消息：7 status_title=7"}));
  EXPECT_EQ(stored(), 7u);
}

TEST_F(TrayUpdate, ZeroShowsThePlainIconAndAnEmptyTitle) {
  ASSERT_TRUE(update_tray_unread_count(&tray, 3));
  ASSERT_TRUE(update_tray_unread_count(&tray, 0));
  EXPECT_EQ(tray.tooltip, "LumoClient个人版");
  EXPECT_EQ(tray.title, "");
  EXPECT_EQ(tray.icon, decode_png_rgba(embedded_icon_png()));
  EXPECT_EQ(log.with_prefix("[tray] phase=update_unread_count_done").back(),
            "[tray] phase=update_unread_count_done unread_count=0 tooltip=LumoClient个人版 "
            "menu_text=未讀消息：0 status_title=");
}

TEST_F(TrayUpdate, TheSameCountTwiceSetsEverythingAgain) {
  ASSERT_TRUE(update_tray_unread_count(&tray, 100));
  tray.changes.clear();
  ASSERT_TRUE(update_tray_unread_count(&tray, 100));
  EXPECT_EQ(tray.changes.size(), 4u);
  EXPECT_EQ(tray.title, "99+");
  EXPECT_EQ(tray.menu["tray_unread_count"], "未讀消息：100");
  const auto starts = log.with_prefix("[tray] phase=update_unread_count_start");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_NE(starts[1].find("unread_count=100 previous_unread_count=100 "), std::string::npos);
}

TEST_F(TrayUpdate, AFailingChangeStopsTheUpdateThere) {
  const std::vector<std::string> steps = {"set_tooltip", "set_icon", "set_title",
                                          "set_menu_item_text"};
  for (std::size_t failing = 0; failing < steps.size(); ++failing) {
    FakeTray broken;
    broken.failing = steps[failing];
    LogCapture local_log;
    auto result = update_tray_unread_count(&broken, 12 + failing);
    ASSERT_FALSE(result) << steps[failing];
    EXPECT_EQ(result.error(), steps[failing] + " failed");
    // The failing change was the last one asked for; the new count is stored all the same.
    EXPECT_EQ(broken.changes, std::vector<std::string>(steps.begin(), steps.begin() + failing + 1));
    EXPECT_EQ(stored(), 12 + failing);
    EXPECT_EQ(local_log.with_prefix("[tray] phase=update_unread_count_start").size(), 1u);
    EXPECT_TRUE(local_log.with_prefix("[tray] phase=update_unread_count_done").empty());
  }
}

// A second caller arriving while an update runs waits for it and then shows its own count, so the
// tray never ends on the older one.
TEST_F(TrayUpdate, AnUpdateArrivingDuringAnotherEndsWithTheLatestCount) {
  std::thread second;
  tray.on_first_tooltip = [&] {
    second = std::thread([&] { (void)update_tray_unread_count(&tray, 1); });
    // the second caller has arrived once its count is in the cell; it then waits for this one
    for (int i = 0; i < 20000 && stored() != 1u; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(stored(), 1u);
  };
  ASSERT_TRUE(update_tray_unread_count(&tray, 0));
  second.join();
  EXPECT_EQ(tray.title, "1");
  EXPECT_EQ(tray.menu["tray_unread_count"], "未讀消息：1");
  EXPECT_EQ(stored(), 1u);
}

TEST_F(TrayUpdate, WithoutATrayOnlyTheLinesAreWritten) {
  ASSERT_TRUE(update_tray_unread_count(nullptr, 5));
  EXPECT_EQ(log.with_prefix("[tray]"),
            (std::vector<std::string>{
                "[tray] phase=update_unread_count_start unread_count=5 previous_unread_count=0 "
                "tray_found=false menu_found=false tooltip=LumoClient个人版 (5) "
                "menu_text=未讀消息：5 status_title=5",
                "[tray] phase=update_unread_count_done unread_count=5 "
                "tooltip=LumoClient个人版 (5) menu_text=未讀消息：5 status_title=5"}));
  EXPECT_EQ(stored(), 5u);
}

TEST_F(TrayUpdate, AMenuWithoutTheUnreadItemIsLeftAlone) {
  tray.menu.clear();
  ASSERT_TRUE(update_tray_unread_count(&tray, 2));
  EXPECT_EQ(tray.changes, (std::vector<std::string>{"set_tooltip", "set_icon", "set_title"}));
  EXPECT_NE(log.with_prefix("[tray] phase=update_unread_count_start")[0].find(
                "tray_found=true menu_found=false"),
            std::string::npos);
}

// The application behind the tray: windows from the in-memory window system, tasks run at once.
class FakeTrayApp final : public TrayApp {
 public:
  explicit FakeTrayApp(FakeApp& windows) : m_windows(windows) {}

  void exit(int code) override { exit_codes.push_back(code); }
  // Runs to the operation's end (the main loop turns while it waits).
  void spawn_window_task(WindowTask operation) override {
    ++tasks;
    (void)m_windows.finished([&](window::Done done) { operation(m_windows, std::move(done)); });
  }
  void open_main_devtools() override { ++devtools_opened; }

  std::vector<int> exit_codes;
  int tasks = 0;
  int devtools_opened = 0;

 private:
  FakeApp& m_windows;
};

class TrayHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    windows.state().widget_session_enabled = true;
    window::set_tray_unread_updater({});
    main = windows.add("main");
    widget = windows.add("widget");
  }

  TempDir dir;
  FakeApp windows{dir.path()};
  window::testing::MemoryWindow* main = nullptr;
  window::testing::MemoryWindow* widget = nullptr;
  FakeTrayApp app{windows};
};

TEST_F(TrayHandlers, EachItemReachesItsOperation) {
  main->visible = false;
  widget->visible = true;
  handle_tray_menu_event(app, "tray_show_main");
  EXPECT_TRUE(main->visible);
  EXPECT_FALSE(widget->visible);

  handle_tray_menu_event(app, "tray_hide_to_widget");
  EXPECT_FALSE(main->visible);
  EXPECT_TRUE(widget->visible);

  handle_tray_menu_event(app, "tray_hide_widget");
  EXPECT_FALSE(widget->visible);
  EXPECT_TRUE(window::read_widget_manually_hidden(dir.path() / "widget-state.json"));

  handle_tray_menu_event(app, "tray_show_widget");
  EXPECT_TRUE(widget->visible);
  EXPECT_FALSE(window::read_widget_manually_hidden(dir.path() / "widget-state.json"));
  EXPECT_EQ(app.tasks, 4);

  handle_tray_menu_event(app, "tray_open_devtools");
  EXPECT_EQ(app.devtools_opened, 1);
  EXPECT_TRUE(app.exit_codes.empty());
  handle_tray_menu_event(app, "tray_quit");
  EXPECT_EQ(app.exit_codes, std::vector<int>{0});
}

TEST_F(TrayHandlers, ALeftClickShowsMain) {
  main->visible = false;
  handle_tray_activate(app);
  EXPECT_TRUE(main->visible);
  // Already in front: shown again, nothing changes.
  handle_tray_activate(app);
  EXPECT_TRUE(main->visible);
  EXPECT_EQ(app.tasks, 2);
}

TEST_F(TrayHandlers, OtherIdsDoNothing) {
  for (const char* id : {"tray_unread_count", "", "TRAY_QUIT", "tray_quit ", "unknown"})
    handle_tray_menu_event(app, id);
  EXPECT_TRUE(windows.requests().empty());
  EXPECT_EQ(app.tasks, 0);
  EXPECT_EQ(app.devtools_opened, 0);
  EXPECT_TRUE(app.exit_codes.empty());
}

TEST_F(TrayHandlers, AFailingWindowOperationIsDropped) {
  main->visible = false;
  windows.journal->failing["main.show"] = 1;
  handle_tray_menu_event(app, "tray_show_main");
  EXPECT_FALSE(main->visible);
  // The menu stays usable.
  windows.journal->failing.clear();
  handle_tray_menu_event(app, "tray_show_main");
  EXPECT_TRUE(main->visible);
}

class FakeHost final : public TrayHost {
 public:
  Result<std::shared_ptr<TrayBackend>> build_tray(TrayConfig config) override {
    if (error)
      return fail(*error);
    built = std::move(config);
    return std::shared_ptr<TrayBackend>();
  }
  std::optional<std::string> error;
  std::optional<TrayConfig> built;
};

TEST_F(TrayHandlers, SetupBuildsTheTrayWithPlainIconAndHandlers) {
  LogCapture log;
  FakeHost host;
  auto shared_app = std::make_shared<FakeTrayApp>(windows);
  ASSERT_TRUE(setup_tray(host, shared_app, "prod"));
  ASSERT_TRUE(host.built);
  const TrayConfig& config = *host.built;
  EXPECT_EQ(config.id, "tray");
  EXPECT_EQ(config.tooltip, "LumoClient个人版");
  EXPECT_FALSE(config.menu_on_left_click);
  EXPECT_EQ(config.menu, tray_menu_entries("prod"));
  EXPECT_EQ(config.icon, tray_icon_image(0, false));
  EXPECT_EQ(log.with_prefix("[tray]"), (std::vector<std::string>{"[tray] phase=setup_tray_start",
                                                                 "[tray] phase=setup_tray_done"}));

  config.on_menu_event("tray_quit");
  EXPECT_EQ(shared_app->exit_codes, std::vector<int>{0});
  main->visible = false;
  config.on_activate();
  EXPECT_TRUE(main->visible);
}

TEST_F(TrayHandlers, SetupFailsWithTheHostsTextAndNoClosingLine) {
  LogCapture log;
  FakeHost host;
  host.error = "tray exploded";
  auto result = setup_tray(host, std::make_shared<FakeTrayApp>(windows), "dev");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "tray exploded");
  EXPECT_EQ(log.with_prefix("[tray]"), std::vector<std::string>{"[tray] phase=setup_tray_start"});
}

}  // namespace
}  // namespace lumo::native::tray
