// The window operations on real framework windows under Xvfb with openbox: what the X server
// and the window manager end up with (map state, _NET_WM_STATE, geometry) and the launcher
// signal on the private session bus. The tests run on a worker while the main thread serves the
// GTK main loop.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <thread>

#include "finished.h"
#include "lumo/framework/app.h"
#include "native/window/framework_window_port.h"
#include "native/window/launcher_entry.h"
#include "native/window/widget_placement.h"
#include "native/window/window_visibility.h"

// Last: X11's macros (None, Status, ...) clash with the headers above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace lumo::native::window {
namespace {

using testing::finished;

framework::AppHandle g_app;
// How long an operation that waits for the window manager may take to answer.
constexpr std::chrono::milliseconds kLimit{10000};

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
      out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// The X window of a framework window.
unsigned long xid_of(const std::string& label) {
  auto window = g_app.get_window(label);
  if (!window)
    return 0;
  auto handle = window->native_handle();
  if (!handle)
    return 0;
  return g_app.run_on_main_thread_sync([native = *handle]() -> unsigned long {
    GdkWindow* gdk = gtk_widget_get_window(reinterpret_cast<GtkWidget*>(native));
    return gdk != nullptr ? GDK_WINDOW_XID(gdk) : 0;
  });
}

// Lets the main loop send what it queued and the window manager answer: waits until `done`
// holds, at most a bounded number of round trips.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 200; ++i) {
    g_app.run_on_main_thread_sync([] { gdk_display_sync(gdk_display_get_default()); });
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Runs an X tool on the window; nothing for a window that has no X window yet (never shown).
std::string x_tool(const std::string& tool, const std::string& label,
                   const std::string& rest = "") {
  const unsigned long xid = xid_of(label);
  if (xid == 0)
    return "";
  return run(fmt::format("timeout 10 {} {} {} 2>/dev/null", tool, xid, rest));
}

bool is_mapped(const std::string& label) {
  return x_tool("xwininfo -id", label).find("IsViewable") != std::string::npos;
}

std::string net_wm_state(const std::string& label) {
  return x_tool("xprop -id", label, "_NET_WM_STATE");
}

// "Position: X,Y" of `xdotool getwindowgeometry`.
std::optional<std::pair<int, int>> xdotool_position(const std::string& label) {
  const std::string out = x_tool("xdotool getwindowgeometry", label);
  std::smatch match;
  if (!std::regex_search(out, match, std::regex(R"(Position: (-?\d+),(-?\d+))"))) {
    return std::nullopt;
  }
  return std::pair{std::stoi(match[1]), std::stoi(match[2])};
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FrameworkWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    window_state(g_app).widget_session_enabled = true;
    ASSERT_TRUE(finished([](Done done) { show_main_window(g_app, std::move(done)); }, kLimit));
    ASSERT_TRUE(eventually([] { return is_mapped("main") && !is_mapped("widget"); }));
  }
  void TearDown() override { window_state(g_app).widget_session_enabled = false; }
};

TEST_F(FrameworkWindows, HideToWidgetUnmapsMainSkipsTaskbarAndMapsWidget) {
  ASSERT_TRUE(hide_widget_window(g_app));  // made true, so that hide_to_widget clears it
  ASSERT_TRUE(hide_to_widget(g_app));
  EXPECT_TRUE(eventually([] { return !is_mapped("main"); }));
  EXPECT_TRUE(eventually([] { return is_mapped("widget"); }));
  // A withdrawn window has no _NET_WM_STATE of its own (the window manager drops it on unmap):
  // main's hint is read from GTK, the mapped widget's from the server.
  EXPECT_EQ(g_app.get_window("main")->is_skip_taskbar(), true);
  EXPECT_TRUE(eventually([] {
    return net_wm_state("widget").find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos;
  }));
  EXPECT_EQ(read_file(g_app.paths().config_dir + "/widget-state.json"),
            R"({"manuallyHidden":false})");
  auto hidden = get_main_window_taskbar_hidden_state(*make_framework_app_port(g_app));
  ASSERT_TRUE(hidden);
  EXPECT_EQ(*hidden, (Json{{"hidden", true}}));
  // And back: main in the task bar again, the widget gone.
  ASSERT_TRUE(finished([](Done done) { show_main_window(g_app, std::move(done)); }, kLimit));
  EXPECT_TRUE(eventually([] { return is_mapped("main") && !is_mapped("widget"); }));
  EXPECT_TRUE(eventually(
      [] { return net_wm_state("main").find("_NET_WM_STATE_SKIP_TASKBAR") == std::string::npos; }));
}

TEST_F(FrameworkWindows, ClosingMainHidesItToTheWidget) {
  ASSERT_TRUE(show_widget_window(g_app));  // clears an earlier manual hide
  auto main = g_app.get_window("main");
  ASSERT_TRUE(main);
  ASSERT_TRUE(main->close());
  EXPECT_TRUE(eventually([] { return !is_mapped("main") && is_mapped("widget"); }));
  EXPECT_TRUE(g_app.get_window("main").has_value());  // hidden, not destroyed
}

TEST_F(FrameworkWindows, AClosedWidgetIsBuiltAgainFromItsConfiguration) {
  auto widget = g_app.get_window("widget");
  ASSERT_TRUE(widget);
  ASSERT_TRUE(widget->close());
  ASSERT_TRUE(eventually([] { return !g_app.get_window("widget").has_value(); }));
  ASSERT_TRUE(show_widget_window(g_app));  // no manual hide left over
  auto hidden = hide_to_widget(g_app);
  ASSERT_TRUE(hidden) << hidden.error();
  EXPECT_TRUE(g_app.get_window("widget").has_value());
  EXPECT_TRUE(eventually([] { return is_mapped("widget"); }));
}

TEST_F(FrameworkWindows, FitPullsAHalfOffScreenWindowInside) {
  auto main = g_app.get_window("main");
  ASSERT_TRUE(main);
  ASSERT_TRUE(main->set_position({-500, 200}));
  ASSERT_TRUE(eventually([&] {
    auto position = main->outer_position();
    return position && position->x == -500;
  }));
  auto monitor = main->current_monitor();
  ASSERT_TRUE(monitor && monitor->has_value());
  const auto area = (*monitor)->work_area_position;
  const auto area_size = (*monitor)->work_area_size;
  ASSERT_TRUE(
      finished([](Done done) { fit_main_window_to_work_area(g_app, std::move(done)); }, kLimit));
  auto position = main->outer_position();
  auto size = main->outer_size();
  ASSERT_TRUE(position && size);
  EXPECT_EQ(position->x, area.x);
  EXPECT_EQ(position->y, 200);
  EXPECT_LE(position->x + static_cast<int>(size->width),
            area.x + static_cast<int>(area_size.width));
  auto placed = xdotool_position("main");
  ASSERT_TRUE(placed);
  EXPECT_GE(placed->first, area.x);
}

TEST_F(FrameworkWindows, SetWidgetPositionLandsWhereTheServerSays) {
  ASSERT_TRUE(hide_to_widget(g_app));
  ASSERT_TRUE(eventually([] { return is_mapped("widget"); }));
  auto port = make_framework_app_port(g_app);
  const std::pair<std::pair<double, double>, std::pair<int, int>> rows[] = {
      {{300.5, 220.4}, {301, 220}}, {{40, 60}, {40, 60}}};
  for (const auto& [request, expected] : rows) {
    ASSERT_TRUE(finished(
        [&](Done done) {
          set_widget_position(*port, request.first, request.second, std::move(done));
        },
        kLimit));
    EXPECT_TRUE(eventually([&] { return xdotool_position("widget") == expected; }))
        << request.first;
  }
  ASSERT_TRUE(finished([&](Done done) { move_widget_by(*port, 10, -5, std::move(done)); }, kLimit));
  EXPECT_TRUE(eventually([] { return xdotool_position("widget") == std::pair{50, 55}; }));
}

// The framework's own lines (its GLib log domain), as the application routes them to its log.
struct FrameworkLines {
  std::mutex mutex;
  std::vector<std::string> lines;
};
FrameworkLines g_framework_lines;

bool framework_logged(const std::string& text) {
  std::lock_guard lock(g_framework_lines.mutex);
  for (const std::string& line : g_framework_lines.lines) {
    if (line.find(text) != std::string::npos)
      return true;
  }
  return false;
}

// Settles the window manager's answers: a few round trips, whatever they show.
void settle() {
  for (int i = 0; i < 20; ++i) {
    g_app.run_on_main_thread_sync([] { gdk_display_sync(gdk_display_get_default()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(FrameworkWindows, MainComesBackWhereTheUserLeftIt) {
  ASSERT_NE(xid_of("main"), 0u);
  const auto start = xdotool_position("main");
  (void)x_tool("xdotool windowmove", "main", "300 80");
  ASSERT_TRUE(eventually([&] { return xdotool_position("main") != start; }));
  settle();
  const auto moved = xdotool_position("main");
  ASSERT_TRUE(moved);
  const auto before = g_app.get_window("main")->outer_position();
  ASSERT_TRUE(before);
  ASSERT_TRUE(hide_to_widget(g_app));
  ASSERT_TRUE(eventually([] { return !is_mapped("main"); }));
  ASSERT_TRUE(finished([](Done done) { show_main_window(g_app, std::move(done)); }, kLimit));
  ASSERT_TRUE(eventually([] { return is_mapped("main"); }));
  EXPECT_TRUE(eventually([&] { return xdotool_position("main") == moved; }))
      << moved->first << "," << moved->second << " came back at "
      << xdotool_position("main").value_or(std::pair{-1, -1}).first << ","
      << xdotool_position("main").value_or(std::pair{-1, -1}).second;
  EXPECT_EQ(g_app.get_window("main")->outer_position(), before);
}

// X11 coordinates are 16-bit: 3e9 saturates to 2147483647, which must not wrap around (it
// landed at -1); the request is clamped to 32767 and the window manager keeps the widget at
// the screen's right edge.
TEST_F(FrameworkWindows, WidgetPositionBeyondTheX11RangeIsClamped) {
  ASSERT_TRUE(hide_to_widget(g_app));
  ASSERT_TRUE(eventually([] { return is_mapped("widget"); }));
  auto port = make_framework_app_port(g_app);
  ASSERT_TRUE(
      finished([&](Done done) { set_widget_position(*port, 40, 60, std::move(done)); }, kLimit));
  ASSERT_TRUE(eventually([] { return xdotool_position("widget") == std::pair{40, 60}; }));
  ASSERT_TRUE(
      finished([&](Done done) { set_widget_position(*port, 3e9, 60, std::move(done)); }, kLimit));
  auto monitor = g_app.get_window("widget")->primary_monitor();
  ASSERT_TRUE(monitor && monitor->has_value());
  const int screen_width = static_cast<int>((*monitor)->size.width);
  EXPECT_TRUE(eventually([&] {
    const auto position = xdotool_position("widget");
    return position && position->first > screen_width / 2;
  })) << xdotool_position("widget").value_or(std::pair{-1, -1}).first;
  EXPECT_TRUE(framework_logged("clamped to 32767,60"));
}

TEST_F(FrameworkWindows, FocusingAHiddenWidgetNeverShowsIt) {
  ASSERT_FALSE(g_app.get_window("widget")->is_visible().value_or(true));
  struct Answer {
    std::mutex mutex;
    std::optional<Result<bool>> focused;
  };
  auto answer = std::make_shared<Answer>();
  std::shared_ptr<AppPort> port = make_framework_app_port(g_app);
  focus_widget_window(*port, [port, answer](Result<bool> focused) {
    std::lock_guard lock(answer->mutex);
    answer->focused = std::move(focused);
  });
  // The attempts after the first wait on timers: the answer arrives later.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(answer->mutex);
    return answer->focused.has_value();
  }));
  std::lock_guard lock(answer->mutex);
  ASSERT_TRUE(*answer->focused);
  EXPECT_FALSE(**answer->focused);
  settle();
  EXPECT_FALSE(is_mapped("widget"));
  EXPECT_EQ(g_app.get_window("widget")->is_visible(), false);
}

TEST_F(FrameworkWindows, AnAcceleratorRunsWhenItsKeysArePressedInTheWindow) {
  auto main = g_app.get_window("main");
  ASSERT_TRUE(main);
  auto pressed = std::make_shared<std::atomic<int>>(0);
  auto marker = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(main->add_accelerator("<Control>F7", [pressed] { ++*pressed; }));
  ASSERT_TRUE(main->add_accelerator("<Control>F8", [marker] { ++*marker; }));
  EXPECT_FALSE(main->add_accelerator("<Control>not-a-key", [] {}));
  ASSERT_TRUE(main->set_focus());
  ASSERT_TRUE(eventually([&] { return main->is_focused().value_or(false); }));
  (void)run("timeout 10 xdotool key ctrl+F7 2>/dev/null");
  EXPECT_TRUE(eventually([&] { return pressed->load() == 1; }));
  // F7 alone, then Ctrl+F8: the keys come in order, so once Ctrl+F8 has run F7 has been handled.
  (void)run("timeout 10 xdotool key F7 2>/dev/null");
  (void)run("timeout 10 xdotool key ctrl+F8 2>/dev/null");
  EXPECT_TRUE(eventually([&] { return marker->load() == 1; }));
  EXPECT_EQ(pressed->load(), 1);
}

// _MOTIF_WM_HINTS of a mapped window: its second field, the functions the window manager offers.
std::optional<unsigned long> motif_functions(const std::string& label) {
  const std::string out = x_tool("xprop -id", label, "_MOTIF_WM_HINTS");
  std::smatch match;
  if (!std::regex_search(out, match, std::regex(R"(= 0x[0-9a-f]+, 0x([0-9a-f]+))")))
    return std::nullopt;
  return std::stoul(match[1], nullptr, 16);
}

TEST_F(FrameworkWindows, WindowOptionsReachTheWindowManagerOrAreSaidOnce) {
  auto tool = g_app.get_window("tool");
  ASSERT_TRUE(tool);
  ASSERT_TRUE(tool->show());
  ASSERT_TRUE(eventually([] { return is_mapped("tool"); }));
  // GDK's function bits: resize 2, move 4, minimize 8, maximize 16, close 32.
  const auto functions = motif_functions("tool");
  ASSERT_TRUE(functions);
  EXPECT_EQ(*functions & (8u | 16u), 0u);
  EXPECT_EQ(*functions & (2u | 4u | 32u), 2u | 4u | 32u);
  ASSERT_TRUE(tool->hide());
  // What X11 cannot do is said once for the run, not at every build.
  ASSERT_TRUE(tool->close());
  ASSERT_TRUE(eventually([] { return !g_app.get_window("tool").has_value(); }));
  ASSERT_TRUE(g_app.create_configured_window("tool"));
  std::lock_guard lock(g_framework_lines.mutex);
  EXPECT_EQ(std::count_if(g_framework_lines.lines.begin(), g_framework_lines.lines.end(),
                          [](const std::string& line) {
                            return line.find("contentProtected: true") != std::string::npos;
                          }),
            1);
}

struct Received {
  std::mutex mutex;
  std::vector<std::pair<gint64, bool>> updates;
};

void on_update(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, gpointer data) {
  auto& received = *static_cast<Received*>(data);
  g_autoptr(GVariant) properties = nullptr;
  const gchar* uri = nullptr;
  g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
  gint64 count = -1;
  gboolean visible = FALSE;
  g_variant_lookup(properties, "count", "x", &count);
  g_variant_lookup(properties, "count-visible", "b", &visible);
  std::lock_guard lock(received.mutex);
  received.updates.emplace_back(count, visible);
}

TEST_F(FrameworkWindows, UnreadCountReachesTheLauncher) {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  Received received;
  const guint id = g_dbus_connection_signal_subscribe(
      bus, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_update, &received, nullptr);
  // Our own signals come back to us through the bus once the match rule is installed: ping it.
  g_autoptr(GVariant) ping = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  ASSERT_TRUE(update_unread_count(g_app, 7));
  ASSERT_TRUE(update_unread_count(g_app, 0));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(received.mutex);
    return received.updates.size() == 2;
  }));
  {
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.updates, (std::vector<std::pair<gint64, bool>>{{7, true}, {0, false}}));
  }
  g_dbus_connection_signal_unsubscribe(bus, id);
}

framework::AppContext test_context() {
  framework::AppContext context;
  context.product_name = "LumoWindowTest";
  context.version = "0.0.0";
  context.identifier = "com.lumo.WindowTest";
  framework::WindowConfig main;
  main.label = "main";
  main.url = "about:blank";
  main.title = "Lumo Main";
  main.width = 900;
  main.height = 820;
  main.x = 100;
  main.y = 100;
  framework::WindowConfig widget;
  widget.label = "widget";
  widget.url = "about:blank";
  widget.title = "Lumo Widget";
  widget.width = 120;
  widget.height = 120;
  widget.visible = false;
  widget.decorations = false;
  widget.resizable = false;
  widget.skip_taskbar = true;
  widget.focus = false;
  framework::WindowConfig tool;
  tool.label = "tool";
  tool.url = "about:blank";
  tool.title = "Lumo Tool";
  tool.width = 300;
  tool.height = 200;
  tool.visible = false;
  tool.maximizable = false;
  tool.minimizable = false;
  tool.content_protected = true;
  tool.incognito = true;
  context.windows = {main, widget, tool};
  return context;
}

}  // namespace
}  // namespace lumo::native::window

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  char pattern[] = "/tmp/lumo-window-app-XXXXXX";
  const std::string home = ::mkdtemp(pattern);
  for (const char* variable :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    ::setenv(variable, (home + "/" + variable).c_str(), 1);
  }
  namespace window = lumo::native::window;
  g_log_set_handler(
      lumo::framework::kLogDomain,
      static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
        std::lock_guard lock(window::g_framework_lines.mutex);
        window::g_framework_lines.lines.emplace_back(message);
      },
      nullptr);
  int status = 1;
  lumo::framework::App app;
  app.on_window_event([](const lumo::framework::Window& w, const lumo::framework::WindowEvent& e) {
    // As the application does: a close request of main hides it to the widget.
    if (w.label() == "main" && e.kind == lumo::framework::WindowEventKind::CloseRequested) {
      e.prevent_close();
      window::g_app.spawn(
          [] { (void)window::hide_main_window_respecting_widget_preference(window::g_app); });
    }
  });
  app.setup([&status](lumo::framework::AppHandle& handle) -> lumo::Result<void> {
    window::g_app = handle;
    std::thread([&status, handle] {
      status = RUN_ALL_TESTS();
      handle.exit(status);
    }).detach();
    return {};
  });
  char* run_argv[] = {argv[0], nullptr};
  const int loop = app.run(window::test_context(), 1, run_argv);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return status != 0 ? status : loop;
}
