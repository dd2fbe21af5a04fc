// Under Xvfb (scripts/with-display), GDK_SCALE=2: captures of a painted popup, RandR monitors,
// the scale, and the image clipboard read back through a second X connection.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "display_test_support.h"
#include "media/desktop.h"
#include "screenshot/gdk_display_settings.h"
#include "screenshot/screenshot_sessions.h"
#include "screenshot/x11_display_source.h"

// Xlib's macros (None, Bool, Status) last, after every C++ header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "randr_test_support.h"

namespace lumo::screenshot {
namespace {

using testing_support::pump_until;

// A popup at logical (40, 30), 60 × 40, left half red and right half blue; answered once it has
// been drawn and the X server has the pixels.
GtkWidget* painted_popup() {
  static bool drawn = false;
  drawn = false;
  GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_move(GTK_WINDOW(popup), 40, 30);
  gtk_window_set_default_size(GTK_WINDOW(popup), 60, 40);
  g_signal_connect(popup, "draw",
                   G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
                     cairo_set_source_rgb(cr, 1, 0, 0);
                     cairo_rectangle(cr, 0, 0, 30, 40);
                     cairo_fill(cr);
                     cairo_set_source_rgb(cr, 0, 0, 1);
                     cairo_rectangle(cr, 30, 0, 30, 40);
                     cairo_fill(cr);
                     *static_cast<bool*>(data) = true;
                     return TRUE;
                   }),
                   &drawn);
  gtk_widget_show_all(popup);
  EXPECT_TRUE(pump_until([] { return drawn; }));
  gdk_display_sync(gdk_display_get_default());
  return popup;
}

std::array<std::uint8_t, 4> pixel(const screenshot_capture::RgbaImage& image, std::uint32_t x,
                                  std::uint32_t y) {
  const auto* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(X11CaptureDisplayTest, ThePopupShowsAtItsPlaceInTheCapture) {
  const X11DisplaySettings settings = gdk_display_settings();
  ASSERT_EQ(settings.scale_factor, 2.0);
  GtkWidget* popup = painted_popup();

  X11DisplaySource source(settings);
  auto displays = source.active_displays();
  ASSERT_TRUE(displays) << displays.error().display_text();
  ASSERT_FALSE(displays->empty());
  auto image = source.capture_display(displays->front().id);
  ASSERT_TRUE(image) << image.error().display_text();
  // Logical (40, 30) at scale 2 is root pixel (80, 60); the popup is 120 × 80 pixels.
  EXPECT_EQ(pixel(*image, 85, 65), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*image, 195, 135), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_NE(pixel(*image, 75, 65), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));

  EXPECT_EQ(source.capture_display("not-a-number").error().code(), "displayNotFound");
  EXPECT_EQ(source.capture_display("4294967295").error().code(), "displayNotFound");

  ScreenshotSessionStore store;
  auto created = create_screenshot_session(store, source, {}, {});
  ASSERT_TRUE(created);
  const auto& display = created->displays.front();
  EXPECT_EQ(display.scale_factor, 2.0);
  EXPECT_EQ(display.logical_width, display.width / 2);
  EXPECT_EQ(display.logical_height, display.height / 2);
  EXPECT_EQ(to_json(display)["scaleFactor"].dump(), "2.0");
  gtk_widget_destroy(popup);
}

TEST(X11CaptureDisplayTest, RandrMonitorsSplitTheRootIntoDisplays) {
  GtkWidget* popup = painted_popup();
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const Window root = DefaultRootWindow(x);
  const int width = DisplayWidth(x, DefaultScreen(x));
  const int height = DisplayHeight(x, DefaultScreen(x));
  // Replace the server's monitors by two halves.
  int count = 0;
  XRRMonitorInfo* existing = XRRGetMonitors(x, root, False, &count);
  std::vector<Atom> removed;
  for (int i = 0; i < count; ++i)
    removed.push_back(existing[i].name);
  XRRFreeMonitors(existing);
  for (Atom name : removed)
    XRRDeleteMonitor(x, root, name);
  const Atom left = XInternAtom(x, "LUMO-LEFT", False);
  const Atom right = XInternAtom(x, "LUMO-RIGHT", False);
  testing_support::set_monitor(x, left, 0, 100, height);
  testing_support::set_monitor(x, right, 100, width - 100, height);
  XSync(x, False);

  X11DisplaySource source(gdk_display_settings());
  auto displays = source.active_displays();
  ASSERT_TRUE(displays);
  // The server keeps its output's own monitor; the two halves come beside it.
  auto find = [&](Atom name) -> const DisplayInfo* {
    for (const auto& display : *displays)
      if (display.id == std::to_string(name))
        return &display;
    return nullptr;
  };
  ASSERT_NE(find(left), nullptr);
  const DisplayInfo* right_half = find(right);
  ASSERT_NE(right_half, nullptr);
  EXPECT_EQ(right_half->x, 50);  // 100 root pixels at scale 2
  EXPECT_EQ(right_half->width, static_cast<std::uint32_t>(width - 100));
  auto second = source.capture_display(right_half->id);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->width, static_cast<std::uint32_t>(width - 100));
  // Root pixel (190, 130) of the popup's blue half is (90, 130) of the right display.
  EXPECT_EQ(pixel(*second, 90, 130), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));

  XRRDeleteMonitor(x, root, left);
  XRRDeleteMonitor(x, root, right);
  XSync(x, False);
  XCloseDisplay(x);
  gtk_widget_destroy(popup);
}

// A screenshot names the screen the way a screen share does, so the page can match the two.
TEST(X11CaptureDisplayTest, AScreenHasTheSameIdInScreenshotsAndInScreenShares) {
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(x, DefaultRootWindow(x), True, &count);
  ASSERT_GE(count, 1);
  ASSERT_GT(monitors[0].noutput, 0);
  const std::string output = std::to_string(monitors[0].outputs[0]);
  XRRFreeMonitors(monitors);
  XCloseDisplay(x);

  X11DisplaySource source(gdk_display_settings());
  auto displays = source.active_displays();
  ASSERT_TRUE(displays);
  std::vector<std::string> screenshot_ids;
  for (const auto& display : *displays)
    screenshot_ids.push_back(display.id);

  auto shared = call_core::media::make_x11_desktop()->list_sources();
  ASSERT_TRUE(shared);
  std::vector<std::string> share_ids;
  for (const auto& candidate : *shared) {
    if (candidate.kind == call_core::media::CapturableSourceKind::display)
      share_ids.push_back(std::to_string(candidate.id));
  }
  EXPECT_EQ(screenshot_ids, share_ids);
  ASSERT_FALSE(screenshot_ids.empty());
  EXPECT_EQ(screenshot_ids.front(), output);
}

}  // namespace
}  // namespace lumo::screenshot

int main(int argc, char** argv) {
  // Every test here runs as a HiDPI session.
  g_setenv("GDK_SCALE", "2", TRUE);
  g_setenv("GDK_BACKEND", "x11", TRUE);
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
