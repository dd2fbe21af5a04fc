// Under scripts/with-display (private session bus): the portal display source against a
// stand-in portal owning org.freedesktop.portal.Desktop on that bus, answering every request
// with a PNG of known colours, or refusing.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "screenshot/portal_display_source.h"
#include "screenshot/screenshot_sessions.h"
#include "screenshot_capture/png_codec.h"
#include "screenshot_capture/portal_screenshot.h"

// Xlib's macros (None, Bool, Status) last, after every C++ header.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "randr_test_support.h"

namespace lumo::screenshot {
namespace {

using screenshot_capture::RgbaImage;

// GDBus checks incoming calls against this description before on_call runs, so on_call can take
// child 1 of the parameters as the options dictionary.
constexpr char kIntrospection[] =
    "<node><interface name='org.freedesktop.portal.Screenshot'>"
    "<method name='Screenshot'><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "</interface></node>";

// A portal on its own connection and thread: every Screenshot request is answered at once with
// `response` and, for 0, the uri of `png`.
class StandInPortal {
 public:
  // Waits until the thread reports whether it owns the portal name, so a test never calls the
  // portal before it can answer. Check ok() before using it.
  StandInPortal(guint32 response, std::filesystem::path png)
      : m_response(response), m_png(std::move(png)) {
    std::promise<bool> ready;
    auto owned = ready.get_future();
    m_thread = std::thread([this, &ready] { run(ready); });
    m_ok = owned.get();
  }
  // The quit is queued in the portal's own context instead of being called from here. If the
  // thread has reported ready but not yet entered its loop, a direct quit would be lost and the
  // join would hang. Without a loop the start failed and the thread ends by itself, so joining is
  // enough.
  ~StandInPortal() {
    if (m_loop != nullptr)
      g_main_context_invoke(
          m_context,
          +[](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          m_loop);
    m_thread.join();
  }
  [[nodiscard]] bool ok() const { return m_ok; }
  [[nodiscard]] int requests() const { return m_requests; }

 private:
  // Runs the whole life of the portal on one thread: connect, export the object, claim the name,
  // report, serve, then undo it all. A failed step leaves a null or zero that skips the steps
  // depending on it, and `reply` stays 0, so `ready` is set on that path too.
  void run(std::promise<bool>& ready) {
    m_context = g_main_context_new();
    // GDBus delivers method calls in the context that is the thread default at registration. This
    // must come before the object is registered, or on_call would not run in the loop below.
    g_main_context_push_thread_default(m_context);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // A connection of its own gives the portal a bus name separate from the process-wide shared
    // connection, so requests really travel over the bus.
    GDBusConnection* bus =
        address == nullptr
            ? nullptr
            : g_dbus_connection_new_for_address_sync(
                  address,
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, nullptr);
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&StandInPortal::on_call, nullptr, nullptr, {}};
    const guint object = bus == nullptr ? 0
                                        : g_dbus_connection_register_object(
                                              bus, "/org/freedesktop/portal/desktop",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
    // The name is claimed after the object is exported, so a client that finds the name also finds
    // the Screenshot method behind it.
    GVariant* owner =
        object == 0
            ? nullptr
            : g_dbus_connection_call_sync(
                  bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 reply = 0;
    if (owner != nullptr) {
      g_variant_get(owner, "(u)", &reply);
      g_variant_unref(owner);
    }
    const bool ok = reply == 1;  // the primary owner
    // The loop is created before `ready` is set, because the destructor decides by m_loop whether
    // there is something to quit.
    if (ok)
      m_loop = g_main_loop_new(m_context, FALSE);
    ready.set_value(ok);
    if (ok)
      g_main_loop_run(m_loop);
    if (m_loop != nullptr)
      g_main_loop_unref(m_loop);
    if (ok) {
      // Released before the next test looks for a portal.
      GVariant* released = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "ReleaseName", g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (released != nullptr)
        g_variant_unref(released);
    }
    // The registration holds `this`, so it is withdrawn before the connection closes and before
    // the destructor's join returns.
    if (object != 0)
      g_dbus_connection_unregister_object(bus, object);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_dbus_node_info_unref(node);
    // The context must be popped on the thread that pushed it, and before the last reference is
    // dropped.
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
  }

  // Runs on the portal's thread. The method reply carries only a request path, and the outcome
  // follows as a Response signal on that path. Both go out over the same connection, reply first.
  static void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                      const gchar*, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* self = static_cast<StandInPortal*>(data);
    ++self->m_requests;
    GVariant* options = g_variant_get_child_value(parameters, 1);
    // "&s" borrows the string from `options`, so the options are released only after `path` has
    // been built. Without a handle_token the path ends in "t".
    const gchar* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    // Starts as TRUE so that a request leaving the option out counts as interactive.
    gboolean interactive = TRUE;
    g_variant_lookup(options, "interactive", "b", &interactive);
    // The path follows the portal's rule for request handles: drop the leading colon of the
    // sender's unique name and turn dots into underscores. A sender ":1.42" with token "abc" gives
    // ".../request/1_42/abc". A client can work this out and subscribe before it calls, so it does
    // not miss the immediate signal.
    std::string name = sender + 1;
    for (char& c : name)
      if (c == '.')
        c = '_';
    const std::string path = "/org/freedesktop/portal/desktop/request/" + name + "/" + token;
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));

    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // A non-interactive request must say so; anything else is answered as a cancel.
    const guint32 response = interactive ? 2 : self->m_response;
    // Other responses carry an empty dictionary, so m_png may be empty for them.
    if (response == 0) {
      gchar* uri = g_filename_to_uri(self->m_png.c_str(), nullptr, nullptr);
      g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri));
      g_free(uri);
    }
    // Sent to the caller alone, not broadcast. g_variant_new takes the builder's contents and ends
    // it, so it needs no separate cleanup.
    g_dbus_connection_emit_signal(bus, sender, path.c_str(), "org.freedesktop.portal.Request",
                                  "Response", g_variant_new("(ua{sv})", response, &results),
                                  nullptr);
  }

  guint32 m_response;
  std::filesystem::path m_png;
  // Both are set on the portal's thread before `ready`, which makes them visible to the thread
  // that built the object.
  GMainContext* m_context = nullptr;
  GMainLoop* m_loop = nullptr;
  std::thread m_thread;
  bool m_ok = false;
  // Atomic because the portal's thread counts while the test reads.
  std::atomic<int> m_requests = 0;
};

// The root's size, split into a left monitor 100 pixels wide and a right one of the rest.
struct SplitMonitors {
  // Stays null when no display can be opened, and then the constructor and destructor do nothing.
  // Tests check it before using the size.
  Display* x = XOpenDisplay(nullptr);
  Atom left = 0;
  Atom right = 0;
  int width = 0;
  int height = 0;

  SplitMonitors() {
    if (x == nullptr)
      return;
    width = DisplayWidth(x, DefaultScreen(x));
    height = DisplayHeight(x, DefaultScreen(x));
    left = XInternAtom(x, "LUMO-PORTAL-LEFT", False);
    right = XInternAtom(x, "LUMO-PORTAL-RIGHT", False);
    // On a root 1280 wide this gives columns 0 to 99 on the left and 100 to 1279 on the right,
    // with no gap or overlap. The root must be wider than 100.
    testing_support::set_monitor(x, left, 0, 100, height);
    testing_support::set_monitor(x, right, 100, width - 100, height);
    // Returns once the server has handled both requests, so other connections see the monitors
    // from here on.
    XSync(x, False);
  }
  ~SplitMonitors() {
    if (x == nullptr)
      return;
    // The monitors belong to the server's screen, not to this connection, so they are deleted
    // before it closes; otherwise later tests would find them.
    XRRDeleteMonitor(x, DefaultRootWindow(x), left);
    XRRDeleteMonitor(x, DefaultRootWindow(x), right);
    XSync(x, False);
    XCloseDisplay(x);
  }
};

// The desktop as the stand-in answers it: red left of x = 100, blue right of it, a green
// 10 × 10 square at (500, 300).
std::filesystem::path write_desktop_png(std::uint32_t width, std::uint32_t height) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(image.row_bytes() * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      // Green is decided first and excludes the other two colours, so every pixel has exactly one.
      // The square covers columns 500 to 509 and rows 300 to 309.
      const bool green = x >= 500 && x < 510 && y >= 300 && y < 310;
      p[0] = !green && x < 100 ? 255 : 0;
      p[1] = green ? 255 : 0;
      p[2] = !green && x >= 100 ? 255 : 0;
      p[3] = 255;
    }
  }
  auto png = screenshot_capture::encode_png(image);
  // The process id keeps test processes running at the same time from writing over each other's
  // file.
  const auto file = std::filesystem::temp_directory_path() /
                    ("lumo-portal-" + std::to_string(::getpid()) + ".png");
  if (png) {
    FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(png->data(), 1, png->size(), out);
    std::fclose(out);
  }
  return file;
}

using Pixel = std::array<std::uint8_t, 4>;
// Copies the four channels into an array, so one comparison covers the whole pixel and a failure
// prints all of it.
Pixel portal_pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const auto* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// A display's id is the decimal text of its monitor's atom: atom 412 matches "412". The result
// points into `displays` and holds only while that vector is unchanged.
const DisplayInfo* find(const std::vector<DisplayInfo>& displays, Atom name) {
  for (const auto& display : displays)
    if (display.id == std::to_string(name))
      return &display;
  return nullptr;
}

TEST(PortalDisplayTest, OneScreenshotIsCutByMonitor) {
  SplitMonitors monitors;
  ASSERT_NE(monitors.x, nullptr);
  const auto png = write_desktop_png(monitors.width, monitors.height);
  StandInPortal portal(0, png);
  ASSERT_TRUE(portal.ok());

  PortalDisplaySource source({});
  ScreenshotSessionStore store;
  auto created = create_screenshot_session(store, source, {}, {});
  ASSERT_TRUE(created) << created.error().error.message;
  auto session = store.session(created->session_id);
  ASSERT_TRUE(session);
  std::vector<DisplayInfo> infos;
  // Rebuilt as DisplayInfo only so that find() can search the created displays.
  for (const auto& display : created->displays)
    infos.push_back({display.id, {}, 1, display.x, display.y, display.width, display.height});
  const DisplayInfo* left = find(infos, monitors.left);
  const DisplayInfo* right = find(infos, monitors.right);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  const RgbaImage& left_image = *session->displays.at(left->id).image;
  const RgbaImage& right_image = *session->displays.at(right->id).image;
  EXPECT_EQ(left_image.width, 100u);
  EXPECT_EQ(right_image.width, static_cast<std::uint32_t>(monitors.width - 100));
  EXPECT_EQ(portal_pixel(left_image, 0, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(portal_pixel(left_image, 99, monitors.height - 1), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(portal_pixel(right_image, 0, 0), (Pixel{0, 0, 255, 255}));
  // The right image starts at desktop column 100, so the square at 500 is found at 400. Pixels 400
  // and 409 are its first and last columns, and 399 and 410 lie just outside, so a cut shifted by
  // one column fails.
  EXPECT_EQ(portal_pixel(right_image, 400, 300), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(portal_pixel(right_image, 409, 309), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(portal_pixel(right_image, 399, 300), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(portal_pixel(right_image, 410, 300), (Pixel{0, 0, 255, 255}));
  // Every display of the session came from one request, and the portal's file stays.
  EXPECT_EQ(portal.requests(), 1);
  EXPECT_TRUE(std::filesystem::exists(png));
  std::filesystem::remove(png);
}

// Both non-zero responses must give the same error code and leave no session in the store. The PNG
// path is empty because only response 0 reads it.
TEST(PortalDisplayTest, ARefusedOrCancelledRequestIsPermissionDenied) {
  for (guint32 response : {1u, 2u}) {
    StandInPortal portal(response, {});
    ASSERT_TRUE(portal.ok());
    PortalDisplaySource source({});
    ScreenshotSessionStore store;
    auto created = create_screenshot_session(store, source, {}, {});
    ASSERT_FALSE(created) << response;
    EXPECT_EQ(created.error().error.code, "permissionDenied") << response;
    EXPECT_EQ(store.size(), 0u);
  }
}

TEST(PortalDisplayTest, NoPortalOnTheBusIsUnsupported) {
  auto taken = screenshot_capture::portal_screenshot();
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().code(), "unsupportedPlatform");
}

TEST(PortalDisplayTest, TheDesktopIsMappedOntoTheMonitorsBoundingBox) {
  // A portal answering at half the root's scale: monitor (100, 0, 50, 20) of a 200 × 40 extent.
  RgbaImage desktop;
  desktop.width = 100;
  desktop.height = 20;
  desktop.pixels.assign(desktop.row_bytes() * desktop.height, 0);
  desktop.pixel(50, 0)[0] = 9;
  // The scale is 100 / 200 across and 20 / 40 down, both one half. The monitor at x = 100, 50 × 20
  // in size, becomes x = 50 and 25 × 10, so the pixel marked at (50, 0) ends up at (0, 0).
  auto cut = cut_monitor(desktop, {0, 0, 0, 200, 40}, {7, 100, 0, 50, 20});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->width, 25u);
  EXPECT_EQ(cut->height, 10u);
  EXPECT_EQ(cut->pixel(0, 0)[0], 9);
  // Column 300 lies beyond the 200 wide extent, so there is nothing to cut and an error is
  // expected.
  EXPECT_FALSE(cut_monitor(desktop, {0, 0, 0, 200, 40}, {7, 300, 0, 50, 20}));
}

}  // namespace
}  // namespace lumo::screenshot
