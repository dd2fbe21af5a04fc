// Under a real X display (scripts/with-display): capturable sources and their pictures, shares
// reaching a peer, and the native stages over a window built like the framework's.
// gtest before Xlib, whose macros (None) clash with its names.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/engine.h"
#include "main_loop.h"
#include "media/camera_capture.h"
#include "picture_test_support.h"
#include "sim_peer.h"
#include "sim_scenario.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace call_core_test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace media = lumo::call_core::media;
namespace testkit = lumo::call_core::testkit;

// The id "d" is the one DisplayTest::run sends, so whole answers can be compared, id included.
const json kSuccess = json{{"id", "d"}, {"ok", true}, {"result", json::object()}};
json failure(const std::string& text) {
  return json{{"id", "d"}, {"ok", false}, {"error", text}};
}

// Runs GTK and the library's posted work for a while.
void spin(std::chrono::milliseconds time) {
  // GTK and the library's posted work both need this thread, so a test waits by pumping the loop
  // in short steps; a plain sleep would stall the work it is waiting for.
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    testkit::pump_main_loop();
    std::this_thread::sleep_for(5ms);
  }
}

// Tests the condition first, so one that already holds costs no wait, and pumps for 20 ms between
// tries until the limit has passed.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    spin(20ms);
  }
  return true;
}

// Windows of "another application": plain X windows on a connection of their own, painted
// by the server from a background pixmap, without _NET_WM_PID.
class ForeignWindows {
 public:
  // A separate connection makes these windows belong to another X client than GTK's. A null
  // display name means the DISPLAY variable decides, and the result is null if no server answers.
  ForeignWindows() : m_display(XOpenDisplay(nullptr)) {}
  ~ForeignWindows() {
    if (m_display != nullptr) {
      // Closing the connection also destroys windows a test left behind, which is the X server's
      // default.
      XCloseDisplay(m_display);
    }
  }

  // The flags withhold what the source listing looks for: without with_class there is no WM_CLASS,
  // and without map the window exists but is never shown. With quadrants it gets four coloured
  // areas whose pixels can be checked.
  Window create(int x, int y, int w, int h, const char* title, bool with_class, bool map,
                bool quadrants) {
    const int screen = DefaultScreen(m_display);
    const Window root = RootWindow(m_display, screen);
    const Window window = XCreateSimpleWindow(m_display, root, x, y, static_cast<unsigned>(w),
                                              static_cast<unsigned>(h), 0, 0, 0);
    // With a background pixmap the server repaints the window by itself after an expose, so this
    // connection needs no event loop.
    if (quadrants) {
      const Pixmap pixmap =
          XCreatePixmap(m_display, window, static_cast<unsigned>(w), static_cast<unsigned>(h),
                        static_cast<unsigned>(DefaultDepth(m_display, screen)));
      GC gc = XCreateGC(m_display, pixmap, 0, nullptr);
      // q % 2 picks the column and q / 2 the row. In a 400 by 300 window, q = 3 fills the area
      // starting at (200, 150), the bottom right.
      for (int q = 0; q < 4; ++q) {
        const auto& c = kQuadrants[q];
        // Packs the colour with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7;
        // screenshot() unpacks pixels the same way.
        XSetForeground(m_display, gc, (c.r << 16) | (c.g << 8) | c.b);
        XFillRectangle(m_display, pixmap, gc, (q % 2) * w / 2, (q / 2) * h / 2,
                       static_cast<unsigned>(w / 2), static_cast<unsigned>(h / 2));
      }
      XFreeGC(m_display, gc);
      XSetWindowBackgroundPixmap(m_display, window, pixmap);
      // The server keeps the pixmap for as long as the window uses it as its background, so this
      // reference can go at once.
      XFreePixmap(m_display, pixmap);
    }
    XStoreName(m_display, window, title);
    // XStoreName sets only the older WM_NAME; _NET_WM_NAME holds the title as UTF-8.
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(strlen(title)));
    if (with_class) {
      XClassHint hint{const_cast<char*>("quadrants"), const_cast<char*>("QuadrantApp")};
      XSetClassHint(m_display, window, &hint);
    }
    XSizeHints hints{};
    // Marks position and size as chosen by the user, which asks a window manager to honour them
    // instead of placing the window itself.
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    XSetWMNormalHints(m_display, window, &hints);
    if (map) {
      XMapWindow(m_display, window);
    }
    // Waits until the server has handled the requests, so the library, on its own connection, can
    // find the window as soon as this returns.
    XSync(m_display, False);
    return window;
  }

  // Where the window's own area lies on the screen.
  std::pair<int, int> origin(Window window) {
    // Asks the server instead of reusing the coordinates given to create(), because a window
    // manager may have moved the window or put it inside a frame.
    int x = 0;
    int y = 0;
    Window child = None;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return {x, y};
  }

  void pointer_to(int x, int y) {
    XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, x, y);
    XSync(m_display, False);
  }

  void click(int x, int y) {
    pointer_to(x, y);
    // XTest events take the same route through the server as a real button, so they go to
    // whichever window lies under the pointer.
    XTestFakeButtonEvent(m_display, 1, True, 0);
    XTestFakeButtonEvent(m_display, 1, False, 0);
    XSync(m_display, False);
  }

  // The window's pixels as the screen shows them.
  media::VideoFrame screenshot(Window window, int w, int h) {
    // Reads from the root window, so the result includes whatever is drawn over the window, such
    // as a native stage, and not just the window's own content.
    const auto [x, y] = origin(window);
    XImage* image =
        XGetImage(m_display, DefaultRootWindow(m_display), x, y, static_cast<unsigned>(w),
                  static_cast<unsigned>(h), AllPlanes, ZPixmap);
    auto frame = media::make_blank_frame(w, h);
    for (int row = 0; row < h; ++row) {
      for (int col = 0; col < w; ++col) {
        const auto pixel = XGetPixel(image, col, row);
        auto* p = frame.bgra.data() + static_cast<std::size_t>(row) * frame.stride + col * 4;
        // Frames are stored as blue, green, red, alpha, so the lowest byte of the pixel comes
        // first. The fourth byte stays as make_blank_frame set it.
        p[0] = pixel & 0xFF;
        p[1] = (pixel >> 8) & 0xFF;
        p[2] = (pixel >> 16) & 0xFF;
      }
    }
    XDestroyImage(image);
    return frame;
  }

  Display* get() const { return m_display; }

 private:
  Display* m_display;
};

// Gives each test a new engine over reset simulated rooms, with real X windows beside it. The peer
// exists only after join_with_peer() and plays the remote side: it receives what the engine shares
// and publishes what the stages draw.
class DisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Software drawing keeps the page's pixels on the screen where XGetImage reads them.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    // gtk_init_check reports a missing display as false, where gtk_init would end the whole
    // process.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
  }
  void SetUp() override {
    testkit::SimScenario::reset();
    engine = std::make_unique<lumo::call_core::engine::NativeCallCoreEngine>();
    // Parks the pointer in the bottom right corner of the 1920 by 1080 screen, away from the
    // windows whose pixels are compared.
    windows.pointer_to(1919, 1079);
  }
  void TearDown() override {
    // The engine leaves first, then the peer, and the pump afterwards runs what both have queued
    // while the engine still exists.
    run("leave");
    if (peer) {
      peer->leave();
    }
    testkit::pump_main_loop();
    // The variable belongs to the whole process, so a test that sets it must not change the camera
    // for the next one.
    unsetenv("LUMO_CALL_TEST_CAMERA");
  }
  json run(const std::string& method, const json& params = nullptr) {
    json record{{"id", "d"}, {"method", method}};
    if (!params.is_null()) {
      record["params"] = params;
    }
    return json::parse(testkit::run_command(*engine, record.dump()));
  }
  void join_with_peer(const std::string& room) {
    // The part of the token before the bar is the identity and the rest the display name: a tile
    // for this peer is requested with participantIdentity "peer".
    ASSERT_EQ(run("join", {{"livekitUrl", "sim://" + room}, {"token", "me|Me"}}), kSuccess);
    peer = testkit::SimPeer::create();
    ASSERT_TRUE(peer->join("sim://" + room, "peer|Peer").has_value());
  }
  // Runs a complete listing on each call and returns null when the id isn't in it, which lets
  // callers poll for a window to appear or check that it is absent.
  json listed_record(const std::string& id) {
    const auto response = run("listScreenShareSources");
    for (const auto& record : response.at("result")) {
      if (record.at("id") == id) {
        return record;
      }
    }
    return nullptr;
  }

  // Members are destroyed in reverse order: the peer, then the engine, and the X connection last.
  ForeignWindows windows;
  std::unique_ptr<lumo::call_core::engine::NativeCallCoreEngine> engine;
  std::shared_ptr<testkit::SimPeer> peer;
};

// The library's id for a window source is its X window id in decimal after this prefix.
std::string window_id(Window window) {
  return "window-" + std::to_string(window);
}

TEST_F(DisplayTest, SourcesAreListedWithTheirPicturesAndFiltered) {
  // The first window should be listed; each of the others breaks one rule: 99 pixels wide, never
  // mapped, or without a class.
  const Window quadrants = windows.create(100, 100, 400, 300, "Quadrants", true, true, true);
  const Window narrow = windows.create(600, 100, 99, 300, "Narrow", true, true, false);
  const Window unmapped = windows.create(600, 500, 300, 300, "Hidden", true, false, false);
  const Window classless = windows.create(800, 100, 300, 300, "No class", false, true, false);
  ASSERT_TRUE(spin_until([&] { return !listed_record(window_id(quadrants)).is_null(); }));
  // Gives the other windows time to reach the listing as well, so that their absence below comes
  // from the filter and not from checking too early.
  spin(300ms);

  const auto response = run("listScreenShareSources");
  const auto& records = response.at("result");
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[0].at("kind"), "display");
  EXPECT_TRUE(records[0].at("id").get<std::string>().starts_with("display-"));
  EXPECT_EQ(records[0].at("name"), "桌面");
  EXPECT_EQ(records[0].at("detail"), "1920 x 1080");
  const auto display_preview = decode_png_data_url(records[0].at("previewUrl"));
  ASSERT_TRUE(display_preview.has_value());
  // The 1920 by 1080 screen is reduced to a quarter in each direction, while the 400 by 300 window
  // further down keeps its size.
  EXPECT_EQ(display_preview->width, 480);
  EXPECT_EQ(display_preview->height, 270);
  for (const auto window : {narrow, unmapped, classless}) {
    EXPECT_TRUE(listed_record(window_id(window)).is_null()) << window;
  }

  auto record = listed_record(window_id(quadrants));
  ASSERT_FALSE(record.is_null());
  const auto preview = decode_png_data_url(record.at("previewUrl"));
  // The picture is checked by its pixels, so it is removed here and the remaining fields can be
  // compared exactly. The name comes from the window class and the detail from the title.
  record.erase("previewUrl");
  EXPECT_EQ(record, (json{{"id", window_id(quadrants)},
                          {"kind", "window"},
                          {"name", "QuadrantApp"},
                          {"detail", "Quadrants"}}));
  ASSERT_TRUE(preview.has_value());
  ASSERT_EQ(preview->width, 400);
  ASSERT_EQ(preview->height, 300);
  // The sample points are the centres of the four 200 by 150 quadrants, far from the edges between
  // colours.
  EXPECT_EQ(pixel_of(*preview, 100, 75), kQuadrants[0]);
  EXPECT_EQ(pixel_of(*preview, 300, 75), kQuadrants[1]);
  EXPECT_EQ(pixel_of(*preview, 100, 225), kQuadrants[2]);
  EXPECT_EQ(pixel_of(*preview, 300, 225), kQuadrants[3]);
  XDestroyWindow(windows.get(), quadrants);
  XDestroyWindow(windows.get(), narrow);
  XDestroyWindow(windows.get(), unmapped);
  XDestroyWindow(windows.get(), classless);
  XSync(windows.get(), False);
}

TEST_F(DisplayTest, SharesReachThePeerWithTheirPixels) {
  const Window quadrants = windows.create(100, 100, 400, 300, "Quadrants", true, true, true);
  // A window of this process, which a display share leaves out.
  GtkWidget* own = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Placed clear of the quadrant window, which covers about x 100 to 500 and y 100 to 400, so that
  // neither hides the other in the display share.
  gtk_window_set_default_size(GTK_WINDOW(own), 300, 200);
  gtk_window_move(GTK_WINDOW(own), 900, 500);
  GtkWidget* red = gtk_drawing_area_new();
  // The unary plus turns the lambda into a plain function pointer, as G_CALLBACK needs. Returning
  // TRUE stops further draw handlers from painting over the red.
  g_signal_connect(red, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) {
                     cairo_set_source_rgb(cr, 1, 0, 0);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(own), red);
  gtk_widget_show_all(own);
  ASSERT_TRUE(spin_until([&] { return !listed_record(window_id(quadrants)).is_null(); }));
  spin(300ms);
  join_with_peer("shares");

  ASSERT_EQ(run("setScreenShareEnabled", {{"enabled", "true"}, {"sourceId", window_id(quadrants)}}),
            kSuccess);
  ASSERT_TRUE(peer->wait_for_frames("TR_VL1", 3, 5000));
  auto picture = peer->latest_frame("TR_VL1");
  ASSERT_EQ(picture->width, 400);
  EXPECT_EQ(pixel_of(*picture, 100, 75), kQuadrants[0]);
  EXPECT_EQ(pixel_of(*picture, 300, 225), kQuadrants[3]);

  const auto display = run("listScreenShareSources").at("result").at(0).at("id");
  // Sharing another source while one is active publishes a new track, hence TR_VL2 here after
  // TR_VL1 for the window.
  ASSERT_EQ(run("setScreenShareEnabled", {{"enabled", "true"}, {"sourceId", display}}), kSuccess);
  ASSERT_TRUE(peer->wait_for_frames("TR_VL2", 3, 5000));
  picture = peer->latest_frame("TR_VL2");
  ASSERT_EQ(picture->width, 1920);
  // The display picture has the screen's full size, so a window pixel is found by adding the
  // window's origin on the screen.
  const auto [qx, qy] = windows.origin(quadrants);
  EXPECT_EQ(pixel_of(*picture, qx + 100, qy + 75), kQuadrants[0]);
  EXPECT_EQ(pixel_of(*picture, qx + 300, qy + 225), kQuadrants[3]);
  int ox = 0;
  int oy = 0;
  // The origin plus (150, 100) is the centre of the 300 by 200 window.
  gdk_window_get_origin(gtk_widget_get_window(own), &ox, &oy);
  EXPECT_EQ(pixel_of(*picture, ox + 150, oy + 100), (Rgb{0, 0, 0}));  // this process: black
  EXPECT_EQ(
      windows.screenshot(GDK_WINDOW_XID(gtk_widget_get_window(own)), 300, 200).pixel(150, 100)[2],
      255);  // while the screen shows it red

  // The camera's pattern reaches the peer too.
  setenv("LUMO_CALL_TEST_CAMERA", "pattern", 1);
  ASSERT_EQ(run("setCameraEnabled", {{"enabled", "true"}}), kSuccess);
  // Takes the sid from the engine's publication, so the check doesn't depend on how many tracks
  // were published before.
  const auto camera = engine->camera_publication()->sid();
  ASSERT_TRUE(peer->wait_for_frames(camera, 2, 5000));
  picture = peer->latest_frame(camera);
  // The pattern has eight bars across 1280 pixels, 160 each. Bar 0 has its centre at x = 80 and
  // bar 6 at 6 * 160 + 80 = 1040.
  EXPECT_EQ(pixel_of(*picture, 80, 360), (Rgb{255, 255, 255}));
  EXPECT_EQ(pixel_of(*picture, 6 * 160 + 80, 360), (Rgb{0, 0, 255}));
  gtk_widget_destroy(own);
  XDestroyWindow(windows.get(), quadrants);
  XSync(windows.get(), False);
}

// A window as the framework builds it: an overlay holding the web view and a pass-through
// fixed layer.
struct FrameworkWindow {
  // Plain GTK pointers that own nothing; they are valid until gtk_widget_destroy is called on the
  // window.
  GtkWidget* window = nullptr;
  GtkWidget* webView = nullptr;
  // The widget's address is what commands pass as nsWindowPtr. It is not the X window id, which
  // xid() returns for screenshots.
  std::uint64_t address() const { return reinterpret_cast<std::uintptr_t>(window); }
  Window xid() const { return GDK_WINDOW_XID(gtk_widget_get_window(window)); }
};

FrameworkWindow make_framework_window() {
  FrameworkWindow w;
  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(w.window), 800, 600);
  gtk_window_move(GTK_WINDOW(w.window), 200, 150);
  GtkWidget* overlay = gtk_overlay_new();
  w.webView = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(overlay), w.webView);
  GtkWidget* layer = gtk_fixed_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), layer);
  // Without pass-through the fixed layer would take every click, including those where it holds no
  // child, and the page would get none.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), layer, TRUE);
  gtk_container_add(GTK_CONTAINER(w.window), overlay);
  // The solid green makes any uncovered page pixel recognisable, and the script turns a mouse
  // press into a title change that the test can read from outside the page.
  webkit_web_view_load_html(
      WEBKIT_WEB_VIEW(w.webView),
      "<html><body style='margin:0;background:#00ff00;height:100vh'>"
      "<script>document.addEventListener('mousedown',()=>{document.title='clicked'})</script>"
      "</body></html>",
      "about:blank");
  gtk_widget_show_all(w.window);
  return w;
}

TEST_F(DisplayTest, StagesDrawOverTheWebView) {
  auto w = make_framework_window();
  // The page loads and paints in a process of its own, so the test waits for the load and then
  // some time longer for the pixels.
  ASSERT_TRUE(
      spin_until([&] { return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(w.webView)); }, 10000ms));
  spin(500ms);
  // The view's real size is sent as the viewport size below, so stage coordinates and screenshot
  // pixels match one to one.
  const int width = gtk_widget_get_allocated_width(w.webView);
  const int height = gtk_widget_get_allocated_height(w.webView);
  ASSERT_GT(width, 100);
  join_with_peer("stages");

  // The peer shares a wide red picture; the stage letterboxes it.
  const auto share = peer->publish_video(media::TrackSource::screenShareVideo, "screen_share");
  ASSERT_TRUE(share.has_value());
  // A 400 by 100 picture in a 400 by 300 stage fills the width and leaves 100 black rows above and
  // below. With the stage at y = 100 the picture covers y 200 to 300, so 250 lies in it and 120
  // and 380 lie in the bands.
  auto wide = media::make_blank_frame(400, 100);
  // Steps pixel by pixel; offset 2 is the red byte in BGRA order.
  for (std::size_t i = 0; i < wide.bgra.size(); i += 4) {
    wide.bgra[i + 2] = 255;
  }
  const auto ptr = std::to_string(w.address());
  // Numbers are sent as text because command params may hold only strings. For the same reason the
  // camera frames below go in as a dumped JSON array.
  ASSERT_EQ(run("setPresentationStageFrame", {{"x", "100"},
                                              {"y", "100"},
                                              {"width", "400"},
                                              {"height", "300"},
                                              {"viewportWidth", std::to_string(width)},
                                              {"viewportHeight", std::to_string(height)},
                                              {"nsWindowPtr", ptr},
                                              {"windowLabel", "main"}}),
            kSuccess);
  // Sends several frames with pauses, so that the stage gets loop time to receive and draw them
  // before the screenshot.
  for (int i = 0; i < 5; ++i) {
    peer->send_frame(*share, std::make_shared<media::VideoFrame>(wide));
    spin(60ms);
  }
  spin(300ms);
  auto shot = windows.screenshot(w.xid(), width, height);
  EXPECT_EQ(pixel_of(shot, 300, 250), (Rgb{255, 0, 0}));  // the picture, in the middle band
  EXPECT_EQ(pixel_of(shot, 300, 120), (Rgb{0, 0, 0}));    // black above it
  EXPECT_EQ(pixel_of(shot, 300, 380), (Rgb{0, 0, 0}));    // and below
  EXPECT_EQ(pixel_of(shot, 50, 50), (Rgb{0, 255, 0}));    // the page around the stage

  // A tile: the pattern's bars, rounded corners, badges.
  const auto camera = peer->publish_video(media::TrackSource::camera, "camera");
  ASSERT_TRUE(camera.has_value());
  // The tile's 240 by 135 has the same 16:9 shape as the 1280 by 720 pattern, so the picture fills
  // it without bands and each of the eight bars is 30 pixels wide.
  const json frame = {{"participantIdentity", "peer"},
                      {"x", 520},
                      {"y", 300},
                      {"width", 240},
                      {"height", 135},
                      {"viewportWidth", width},
                      {"viewportHeight", height},
                      {"mirrored", false},
                      {"displayName", "Peer"},
                      {"showDisplayName", true},
                      {"microphoneEnabled", false},
                      {"isSpeaking", false},
                      {"isSharingScreen", true},
                      {"recordingActive", true}};
  ASSERT_EQ(
      run("setCameraStageFrames", {{"nsWindowPtr", ptr}, {"frames", json::array({frame}).dump()}}),
      kSuccess);
  const auto pattern = media::make_test_pattern(1280, 720);
  for (int i = 0; i < 5; ++i) {
    peer->send_frame(*camera, std::make_shared<media::VideoFrame>(pattern));
    spin(60ms);
  }
  spin(300ms);
  shot = windows.screenshot(w.xid(), width, height);
  // Samples the centre of each bar at half the tile's height, away from corners and badges.
  // Colours are packed as 0xRRGGBB, and the tolerance allows for scaling.
  for (int bar = 0; bar < 8; ++bar) {
    const auto rgb = media::kTestPatternColours[bar];
    EXPECT_TRUE(near(pixel_of(shot, 520 + bar * 30 + 15, 300 + 67),
                     Rgb{int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)}, 24))
        << bar;
  }
  EXPECT_EQ(pixel_of(shot, 520, 300), (Rgb{0, 255, 0}));  // clipped corner shows the page
  // The microphone badge, top right: red at 0.45 over the picture's blue bar.
  const auto badge = pixel_of(shot, 520 + 240 - 37, 300 + 26);
  // The sample lies 203 pixels into the tile, within bar 6 (180 to 210), which is blue. A red of
  // about (255, 59, 48) at 0.45 over (0, 0, 255) gives 0.45 * 255 = 115, 0.45 * 59 = 27 and 0.45 *
  // 48 + 0.55 * 255 = 162.
  EXPECT_TRUE(near(badge, Rgb{115, 27, 162}, 20)) << badge.r << "," << badge.g << "," << badge.b;
  // The recording badge, top left: red at 0.72 over white.
  const auto recording = pixel_of(shot, 520 + 14, 300 + 14);
  // The same red at 0.72 over the white of bar 0: green is 0.72 * 59 + 0.28 * 255 = 114 and blue
  // 0.72 * 48 + 0.28 * 255 = 106.
  EXPECT_TRUE(near(recording, Rgb{255, 114, 106}, 24))
      << recording.r << "," << recording.g << "," << recording.b;

  // A click on the tile stays there; one on the page reaches it.
  const auto [wx, wy] = windows.origin(w.xid());
  // The centre of the tile: 520 + 120 and 300 + 67, added to the window's origin.
  windows.click(wx + 640, wy + 367);
  // Gives a click that leaked through time to reach the page; without the wait the check below
  // could pass too early.
  spin(500ms);
  EXPECT_STRNE(webkit_web_view_get_title(WEBKIT_WEB_VIEW(w.webView)), "clicked");
  // This point is left of the presentation stage and below it, and outside the tile, so only the
  // page is there.
  windows.click(wx + 50, wy + 500);
  // The title is null until the page sets one, so it is checked before the string is built.
  ASSERT_TRUE(spin_until([&] {
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(w.webView));
    return title != nullptr && std::string(title) == "clicked";
  }));
  windows.pointer_to(1919, 1079);

  // Destroying the window drops its stages.
  const auto& host = engine->event_bridge().host();
  ASSERT_EQ(host.camera_stages().size(), 1u);
  gtk_widget_destroy(w.window);
  // The stages are checked after the loop has run, so cleanup posted by the window's destruction
  // counts too.
  spin(100ms);
  EXPECT_TRUE(host.camera_stages().empty());
  EXPECT_EQ(host.container_view(), nullptr);
  EXPECT_FALSE(host.is_stage_visible());
  // Its address, or any made-up one, names no window now.
  EXPECT_EQ(run("setCameraStageFrames", {{"nsWindowPtr", ptr}, {"frames", "[]"}}),
            failure("native camera stage host is unavailable"));
  // The number has to be matched against existing windows before it is used as a pointer, since
  // following 12345 would crash. The two stage commands report an unknown window with different
  // texts.
  EXPECT_EQ(run("setPresentationStageFrame", {{"x", "1"},
                                              {"y", "1"},
                                              {"width", "1"},
                                              {"height", "1"},
                                              {"viewportWidth", "1"},
                                              {"viewportHeight", "1"},
                                              {"nsWindowPtr", "12345"}}),
            failure("nsWindowPtr is invalid"));
}

}  // namespace
}  // namespace call_core_test
