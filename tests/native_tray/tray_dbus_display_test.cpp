// The tray on a private session bus (scripts/with-display), seen from the other side: a
// StatusNotifierWatcher written here, property reads, the menu's layout and events, signals.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

#include "native/tray/tray.h"
#include "native/tray/tray_icon.h"
#include "native/tray/tray_platform.h"
#include "native_window/log_capture.h"

namespace lumo::native::tray {
namespace {

using window::testing::LogCapture;

// Turns the default main context until `done` holds or the time is up.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

GDBusConnection* new_connection() {
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// A method call answered while the main context turns (the item answers on this thread).
GVariant* call(GDBusConnection* connection, const std::string& destination, const char* path,
               const char* interface, const char* method, GVariant* parameters) {
  struct Outcome {
    bool done = false;
    GVariant* reply = nullptr;
  } outcome;
  g_dbus_connection_call(
      connection, destination.c_str(), path, interface, method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        out->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        out->done = true;
      },
      &outcome);
  wait_until([&] { return outcome.done; });
  return outcome.reply;
}

// org.kde.StatusNotifierWatcher on its own connection: records who registers.
class TestWatcher {
 public:
  TestWatcher() : m_connection(new_connection()) {
    static const char* xml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
        <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
      </interface></node>)";
    m_info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
          const gchar* service = nullptr;
          g_variant_get(parameters, "(&s)", &service);
          static_cast<TestWatcher*>(data)->registered.emplace_back(service);
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    m_object =
        g_dbus_connection_register_object(m_connection, "/StatusNotifierWatcher",
                                          m_info->interfaces[0], &vtable, this, nullptr, nullptr);
    m_owner = g_bus_own_name_on_connection(
        m_connection, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer data) {
          static_cast<TestWatcher*>(data)->owned = true;
        },
        nullptr, this, nullptr);
    wait_until([this] { return owned; });
  }
  ~TestWatcher() {
    g_bus_unown_name(m_owner);
    g_dbus_connection_unregister_object(m_connection, m_object);
    g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    g_object_unref(m_connection);
    g_dbus_node_info_unref(m_info);
    // Let the bus tell everyone the name is gone.
    wait_until([] { return false; }, std::chrono::milliseconds(200));
  }

  std::vector<std::string> registered;
  bool owned = false;

 private:
  GDBusConnection* m_connection;
  GDBusNodeInfo* m_info = nullptr;
  guint m_object = 0;
  guint m_owner = 0;
};

class RecordingTrayApp final : public TrayApp {
 public:
  void exit(int code) override { exit_codes.push_back(code); }
  void spawn_window_task(WindowTask) override { ++tasks; }
  void open_main_devtools() override { ++devtools; }
  std::vector<int> exit_codes;
  int tasks = 0;
  int devtools = 0;
};

class TrayOnTheBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    {
      std::lock_guard lock(tray_unread_count_cell().mutex);
      tray_unread_count_cell().value = 0;
    }
    client = new_connection();
    ASSERT_NE(client, nullptr);
    subscription = g_dbus_connection_signal_subscribe(
        client, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
            GVariant*, gpointer data) { ++static_cast<TrayOnTheBus*>(data)->signals[signal]; },
        this, nullptr);
  }
  void TearDown() override {
    backend.reset();
    g_dbus_connection_signal_unsubscribe(client, subscription);
    g_dbus_connection_close_sync(client, nullptr, nullptr);
    g_object_unref(client);
  }

  void build(std::string_view environment = "prod") {
    PlatformTrayHost host(
        "com.lumo.desktop.test", "LumoDesktop", [](std::function<void()> fn) { fn(); },
        [this](const std::string& id, std::shared_ptr<PlatformTrayBackend> tray) {
          EXPECT_EQ(id, "tray");
          backend = std::move(tray);
        });
    ASSERT_TRUE(setup_tray(host, app, environment));
    ASSERT_TRUE(backend);
    ASSERT_FALSE(backend->bus_name().empty());
  }

  GVariant* item_call(const char* interface, const char* method, GVariant* parameters) {
    return call(client, backend->bus_name(), "/StatusNotifierItem", interface, method, parameters);
  }
  GVariant* item_property(const char* name) {
    g_autoptr(GVariant) reply =
        item_call("org.freedesktop.DBus.Properties", "Get",
                  g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (reply == nullptr)
      return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    return value;
  }
  std::string string_property(const char* name) {
    g_autoptr(GVariant) value = item_property(name);
    return value != nullptr ? g_variant_get_string(value, nullptr) : "(no reply)";
  }
  std::string tooltip_title() {
    g_autoptr(GVariant) value = item_property("ToolTip");
    if (value == nullptr)
      return "(no reply)";
    const gchar* title = nullptr;
    g_variant_get_child(value, 2, "&s", &title);
    return title;
  }

  struct Row {
    std::int32_t id = 0;
    std::string label;
    std::string type;
    bool enabled = true;
    bool has_shortcut = false;
  };
  std::vector<Row> menu_layout() {
    g_autoptr(GVariant) reply =
        call(client, backend->bus_name(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
             g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    std::vector<Row> rows;
    if (reply == nullptr)
      return rows;
    g_autoptr(GVariant) root = g_variant_get_child_value(reply, 1);
    g_autoptr(GVariant) children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      g_autoptr(GVariant) boxed = g_variant_get_child_value(children, i);
      g_autoptr(GVariant) child = g_variant_get_variant(boxed);
      Row row;
      g_autoptr(GVariant) properties = nullptr;
      g_autoptr(GVariant) grandchildren = nullptr;
      g_variant_get(child, "(i@a{sv}@av)", &row.id, &properties, &grandchildren);
      g_variant_lookup(properties, "label", "s", nullptr);
      const gchar* text = nullptr;
      if (g_variant_lookup(properties, "label", "&s", &text))
        row.label = text;
      if (g_variant_lookup(properties, "type", "&s", &text))
        row.type = text;
      gboolean enabled = TRUE;
      if (g_variant_lookup(properties, "enabled", "b", &enabled))
        row.enabled = enabled;
      row.has_shortcut = g_variant_lookup_value(properties, "shortcut", nullptr) != nullptr;
      rows.push_back(row);
    }
    return rows;
  }

  GDBusConnection* client = nullptr;
  guint subscription = 0;
  std::map<std::string, int> signals;
  std::shared_ptr<RecordingTrayApp> app = std::make_shared<RecordingTrayApp>();
  std::shared_ptr<PlatformTrayBackend> backend;
};

TEST_F(TrayOnTheBus, RegistersWithTheWatcherThatIsThere) {
  TestWatcher watcher;
  LogCapture log;
  build();
  EXPECT_TRUE(backend->bus_name().starts_with("org.kde.StatusNotifierItem-" +
                                              std::to_string(::getpid()) + "-"));
  EXPECT_TRUE(wait_until([&] { return !watcher.registered.empty(); }));
  EXPECT_EQ(watcher.registered, std::vector<std::string>{backend->bus_name()});
  EXPECT_TRUE(log.with_prefix("[tray] phase=setup_tray_host_unavailable").empty());
}

TEST_F(TrayOnTheBus, RegistersWhenAWatcherAppearsLaterAndAfterItsRestart) {
  LogCapture log;
  build();
  EXPECT_EQ(log.with_prefix("[tray] phase=setup_tray_host_unavailable"),
            std::vector<std::string>{"[tray] phase=setup_tray_host_unavailable reason=no "
                                     "StatusNotifierWatcher on the session bus and no XEmbed "
                                     "system tray"});
  {
    TestWatcher watcher;
    EXPECT_TRUE(wait_until([&] { return !watcher.registered.empty(); }));
    EXPECT_EQ(watcher.registered, std::vector<std::string>{backend->bus_name()});
  }
  TestWatcher restarted;
  EXPECT_TRUE(wait_until([&] { return !restarted.registered.empty(); }));
  EXPECT_EQ(restarted.registered, std::vector<std::string>{backend->bus_name()});
}

TEST_F(TrayOnTheBus, PropertiesFollowTheUnreadCount) {
  TestWatcher watcher;
  build();
  g_autoptr(GVariant) all = item_call("org.freedesktop.DBus.Properties", "GetAll",
                                      g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_NE(all, nullptr);
  g_autoptr(GVariant) dict = g_variant_get_child_value(all, 0);
  const gchar* text = nullptr;
  gboolean flag = TRUE;
  EXPECT_TRUE(g_variant_lookup(dict, "Category", "&s", &text) &&
              g_str_equal(text, "Communications"));
  EXPECT_TRUE(g_variant_lookup(dict, "Id", "&s", &text) &&
              g_str_equal(text, "com.lumo.desktop.test"));
  EXPECT_TRUE(g_variant_lookup(dict, "Title", "&s", &text) && g_str_equal(text, "LumoDesktop"));
  EXPECT_TRUE(g_variant_lookup(dict, "Status", "&s", &text) && g_str_equal(text, "Active"));
  EXPECT_TRUE(g_variant_lookup(dict, "Menu", "&o", &text) && g_str_equal(text, "/MenuBar"));
  EXPECT_TRUE(g_variant_lookup(dict, "ItemIsMenu", "b", &flag) && !flag);
  EXPECT_TRUE(g_variant_lookup(dict, "XAyatanaLabelGuide", "&s", &text) &&
              g_str_equal(text, "99+"));
  EXPECT_EQ(string_property("XAyatanaLabel"), "");
  EXPECT_EQ(tooltip_title(), "LumoClient个人版");

  ASSERT_TRUE(update_tray_unread_count(backend.get(), 7));
  EXPECT_EQ(string_property("XAyatanaLabel"), "7");
  EXPECT_EQ(tooltip_title(), "LumoClient个人版 (7)");

  // The icon at each size, ARGB in network order; the disc's middle at 64 pixels is badge red.
  g_autoptr(GVariant) pixmaps = item_property("IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  EXPECT_LE(g_variant_get_size(pixmaps), 64u * 1024u);
  std::vector<std::int32_t> sizes;
  for (gsize i = 0; i < g_variant_n_children(pixmaps); ++i) {
    g_autoptr(GVariant) pixmap = g_variant_get_child_value(pixmaps, i);
    std::int32_t width = 0, height = 0;
    g_autoptr(GVariant) bytes = nullptr;
    g_variant_get(pixmap, "(ii@ay)", &width, &height, &bytes);
    sizes.push_back(width);
    gsize length = 0;
    const auto* data =
        static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &length, 1));
    ASSERT_EQ(length, static_cast<gsize>(width) * height * 4);
    if (width == 64) {
      const std::uint8_t* pixel = data + (15 * 64 + 48) * 4;
      EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}),
                (std::vector<int>{0xFF, 0xE8, 0x40, 0x26}));
    }
  }
  EXPECT_EQ(sizes, (std::vector<std::int32_t>{16, 22, 32, 48, 64}));

  ASSERT_TRUE(update_tray_unread_count(backend.get(), 100));
  EXPECT_EQ(string_property("XAyatanaLabel"), "99+");
  EXPECT_EQ(tooltip_title(), "LumoClient个人版 (100)");
  EXPECT_TRUE(wait_until([&] {
    return signals["NewIcon"] >= 2 && signals["NewToolTip"] >= 2 &&
           signals["XAyatanaNewLabel"] >= 2;
  })) << "NewIcon "
      << signals["NewIcon"] << ", NewToolTip " << signals["NewToolTip"] << ", XAyatanaNewLabel "
      << signals["XAyatanaNewLabel"];

  // Activate is the left click: one show per call; the other methods do nothing.
  g_autoptr(GVariant) activated =
      item_call("org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 10, 10));
  EXPECT_NE(activated, nullptr);
  EXPECT_EQ(app->tasks, 1);
  for (const char* method : {"SecondaryActivate", "ContextMenu"}) {
    g_autoptr(GVariant) answered =
        item_call("org.kde.StatusNotifierItem", method, g_variant_new("(ii)", 10, 10));
    EXPECT_NE(answered, nullptr) << method;
  }
  g_autoptr(GVariant) scrolled =
      item_call("org.kde.StatusNotifierItem", "Scroll", g_variant_new("(is)", 1, "vertical"));
  EXPECT_NE(scrolled, nullptr);
  EXPECT_EQ(app->tasks, 1);
  EXPECT_TRUE(app->exit_codes.empty());
}

// Each size of the IconPixmap property as read from the bus.
std::vector<platform::tray::IconPixmap> pixmaps_of(GVariant* pixmaps) {
  std::vector<platform::tray::IconPixmap> out;
  for (gsize i = 0; pixmaps != nullptr && i < g_variant_n_children(pixmaps); ++i) {
    g_autoptr(GVariant) pixmap = g_variant_get_child_value(pixmaps, i);
    platform::tray::IconPixmap read;
    g_autoptr(GVariant) bytes = nullptr;
    g_variant_get(pixmap, "(ii@ay)", &read.width, &read.height, &bytes);
    gsize length = 0;
    const auto* data =
        static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &length, 1));
    read.argb.assign(data, data + length);
    out.push_back(std::move(read));
  }
  return out;
}

bool same_pixmaps(const std::vector<platform::tray::IconPixmap>& a,
                  const std::vector<platform::tray::IconPixmap>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.width == y.width && x.height == y.height && x.argb == y.argb;
  });
}

// Counts again after others, counts that share the "9+" badge, and no badge: the icon on the
// bus is every time the one scaled from that count's own badge image.
TEST_F(TrayOnTheBus, TheIconShowsEachCountsBadgeAlsoWhenShownBefore) {
  TestWatcher watcher;
  build();
  for (const std::uint32_t count : {7u, 8u, 7u, 12u, 15u, 0u, 8u, 12u}) {
    ASSERT_TRUE(update_tray_unread_count(backend.get(), count));
    const auto expected = tray_icon_image(count, count > 0);
    ASSERT_TRUE(expected);
    g_autoptr(GVariant) shown = item_property("IconPixmap");
    const auto read = pixmaps_of(shown);
    EXPECT_EQ(read.size(), std::size(platform::tray::kIconSizes)) << "count " << count;
    EXPECT_TRUE(same_pixmaps(read, platform::tray::make_icon_pixmaps(
                                       expected->width, expected->height, expected->pixels)))
        << "count " << count;
  }
  // and the counts' icons differ where their badges do
  ASSERT_TRUE(update_tray_unread_count(backend.get(), 7));
  g_autoptr(GVariant) seven = item_property("IconPixmap");
  ASSERT_TRUE(update_tray_unread_count(backend.get(), 8));
  g_autoptr(GVariant) eight = item_property("IconPixmap");
  EXPECT_FALSE(same_pixmaps(pixmaps_of(seven), pixmaps_of(eight)));
}

TEST_F(TrayOnTheBus, MenuRowsEventsAndTheUnreadLine) {
  build();
  std::vector<Row> rows;
  ASSERT_TRUE(wait_until([&] { return !(rows = menu_layout()).empty(); }));
  std::vector<std::string> shown;
  for (const Row& row : rows) {
    shown.push_back(row.type == "separator" ? "---" : row.label + (row.enabled ? "" : " (off)"));
    EXPECT_FALSE(row.has_shortcut) << row.label;
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"未讀消息：0 (off)", "---", "显示主窗口", "隐藏到浮窗",
                                             "显示浮窗", "隐藏浮窗", "退出"}));

  signals.clear();
  ASSERT_TRUE(update_tray_unread_count(backend.get(), 100));
  EXPECT_TRUE(wait_until([&] { return signals["ItemsPropertiesUpdated"] > 0; }));
  EXPECT_EQ(menu_layout().front().label, "未讀消息：100");

  // "clicked" on a row reaches the menu handler with that row's id.
  const auto click = [&](std::int32_t id) {
    g_autoptr(GVariant) reply =
        call(client, backend->bus_name(), "/MenuBar", "com.canonical.dbusmenu", "Event",
             g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    EXPECT_NE(reply, nullptr);
  };
  click(rows[2].id);  // 显示主窗口
  EXPECT_TRUE(wait_until([&] { return app->tasks == 1; }));
  click(rows.back().id);  // 退出
  EXPECT_TRUE(wait_until([&] { return !app->exit_codes.empty(); }));
  EXPECT_EQ(app->exit_codes, std::vector<int>{0});
}

// The page reports its count as soon as it knows it, which can be before the tray is built: the
// tray starts with that count rather than with none.
TEST_F(TrayOnTheBus, ACountReportedBeforeTheTrayIsShownOnceItIsBuilt) {
  TestWatcher watcher;
  ASSERT_TRUE(update_tray_unread_count(nullptr, 12));
  build();
  EXPECT_EQ(string_property("XAyatanaLabel"), "12");
  EXPECT_EQ(tooltip_title(), "LumoClient个人版 (12)");
  std::vector<Row> rows;
  ASSERT_TRUE(wait_until([&] { return !(rows = menu_layout()).empty(); }));
  EXPECT_EQ(rows.front().label, "未讀消息：12");
}

TEST_F(TrayOnTheBus, DeveloperBuildsHaveTheDevtoolsRow) {
  build("dev");
  std::vector<Row> rows;
  ASSERT_TRUE(wait_until([&] { return !(rows = menu_layout()).empty(); }));
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[6].label, "打开开发者工具");
  g_autoptr(GVariant) reply =
      call(client, backend->bus_name(), "/MenuBar", "com.canonical.dbusmenu", "Event",
           g_variant_new("(isvu)", rows[6].id, "clicked", g_variant_new_int32(0), 0u));
  EXPECT_TRUE(wait_until([&] { return app->devtools == 1; }));
}

}  // namespace
}  // namespace lumo::native::tray
