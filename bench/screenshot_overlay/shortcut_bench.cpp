// The screenshot shortcut of the real application, signed in against the dev platform, on a
// 3840 × 2160 X screen split into two 1920 × 2160 RandR monitors: from the key press (XTest,
// through the X server) to both overlays' first frame, beside a bare GTK program that grabs a
// key of its own and, on its press, captures each monitor (XGetImage) and paints it with cairo in
// a popup over that monitor. Both stamp their first frames with the monotonic clock.
//
//   lumo_screenshot_shortcut_bench [--benchmark_filter=...]
//
// The program runs itself on a fresh virtual display of that size (scripts/with-display,
// LUMO_DISPLAY_SIZE). There it starts the dev platform (the sign-in benchmark's fixture), starts
// the application in a private home, signs the demo owner in with the QR code, waits until the
// application holds its screenshot shortcut, and presses it; each overlay is closed with Escape.
// Prints both times and the ratio (goal: within 1.5x).
#include <fmt/format.h>
#include <glib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "app_child.h"
#include "ratio_reporter.h"

// Last: X11's macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "split_screen.h"

namespace {

using lumo::bench::home_env;
using lumo::bench::LineChild;

constexpr auto kLimit = std::chrono::seconds(90);
constexpr auto kFrameLimit = std::chrono::seconds(10);
const std::string kQrShown = "[LoginPage] QR code shown";
const std::string kOverlayFrame = "event=first-frame monotonic_us=";
const std::string kBareFrame = "BARE_FRAME ";
// The application's default screenshot shortcut (Ctrl+Alt+A); the bare program takes Ctrl+Alt+B.
constexpr const char* kAppKey = "a";
constexpr const char* kBareKey = "b";
constexpr unsigned kModifiers = ControlMask | Mod1Mask;

std::int64_t monotonic_us() {
  return g_get_monotonic_time();
}

// ---- The bare program ------------------------------------------------------------------------

struct BarePopup {
  cairo_surface_t* surface = nullptr;
  bool painted = false;
};

struct BareState {
  Display* x11 = nullptr;
  std::vector<GtkWidget*> popups;
  int painted = 0;
};

BareState& bare() {
  static BareState state;
  return state;
}

// One monitor of the screen as a cairo surface, read from the root window.
cairo_surface_t* capture_monitor(const XRRMonitorInfo& monitor) {
  Display* x11 = bare().x11;
  XImage* image = XGetImage(x11, DefaultRootWindow(x11), monitor.x, monitor.y,
                            static_cast<unsigned>(monitor.width),
                            static_cast<unsigned>(monitor.height), AllPlanes, ZPixmap);
  if (image == nullptr)
    return nullptr;
  // A 24-bit screen's 32-bit pixels in the host's byte order are cairo's RGB24 rows as they are.
  if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst) {
    XDestroyImage(image);
    return nullptr;
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, monitor.width, monitor.height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < monitor.height; ++y)
    std::memcpy(data + static_cast<std::ptrdiff_t>(stride) * y,
                image->data + static_cast<std::ptrdiff_t>(image->bytes_per_line) * y,
                static_cast<std::size_t>(monitor.width) * 4);
  XDestroyImage(image);
  cairo_surface_mark_dirty(surface);
  return surface;
}

gboolean on_bare_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* popup = static_cast<BarePopup*>(data);
  cairo_set_source_surface(cr, popup->surface, 0, 0);
  cairo_paint(cr);
  if (!popup->painted) {
    popup->painted = true;
    std::printf("%s%lld\n", kBareFrame.c_str(), static_cast<long long>(monotonic_us()));
    std::fflush(stdout);
    if (++bare().painted == static_cast<int>(bare().popups.size())) {
      g_timeout_add(
          200,
          [](gpointer) -> gboolean {
            for (GtkWidget* window : bare().popups)
              gtk_widget_destroy(window);
            bare().popups.clear();
            return G_SOURCE_REMOVE;
          },
          nullptr);
    }
  }
  return FALSE;
}

void open_bare_popups() {
  if (!bare().popups.empty())
    return;
  bare().painted = 0;
  int count = 0;
  XRRMonitorInfo* monitors =
      XRRGetMonitors(bare().x11, DefaultRootWindow(bare().x11), True, &count);
  for (int i = 0; i < count; ++i) {
    cairo_surface_t* surface = capture_monitor(monitors[i]);
    if (surface == nullptr)
      continue;
    auto* popup = new BarePopup{surface};
    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(window), monitors[i].x, monitors[i].y);
    gtk_widget_set_size_request(window, monitors[i].width, monitors[i].height);
    GtkWidget* area = gtk_drawing_area_new();
    g_signal_connect(area, "draw", G_CALLBACK(on_bare_draw), popup);
    g_signal_connect(area, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* p = static_cast<BarePopup*>(data);
                       cairo_surface_destroy(p->surface);
                       delete p;
                     }),
                     popup);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_widget_show_all(window);
    bare().popups.push_back(window);
  }
  XRRFreeMonitors(monitors);
}

GdkFilterReturn on_bare_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* event = static_cast<XEvent*>(native);
  if (event->type != KeyPress || event->xkey.keycode != GPOINTER_TO_UINT(data))
    return GDK_FILTER_CONTINUE;
  open_bare_popups();
  return GDK_FILTER_REMOVE;
}

int run_bare(int argc, char** argv) {
  gtk_init(&argc, &argv);
  bare().x11 = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const KeyCode key = XKeysymToKeycode(bare().x11, XStringToKeysym(kBareKey));
  XGrabKey(bare().x11, key, kModifiers, DefaultRootWindow(bare().x11), False, GrabModeAsync,
           GrabModeAsync);
  XSync(bare().x11, False);
  gdk_window_add_filter(nullptr, on_bare_event, GUINT_TO_POINTER(key));
  std::printf("BARE_READY\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}

// ---- The driver on the virtual display -------------------------------------------------------

bool g_x_error = false;

int note_x_error(Display*, XErrorEvent*) {
  g_x_error = true;
  return 0;
}

// XTest input and grab probes through the driver's own X connection.
class Keyboard {
 public:
  Keyboard() : m_x11(XOpenDisplay(nullptr)) {}
  ~Keyboard() {
    if (m_x11 != nullptr)
      XCloseDisplay(m_x11);
  }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  [[nodiscard]] bool ok() const { return m_x11 != nullptr; }

  // Ctrl+Alt+`key`; answers the monotonic clock just before the key went down.
  std::int64_t press(const char* key) {
    const KeyCode control = XKeysymToKeycode(m_x11, XK_Control_L);
    const KeyCode alt = XKeysymToKeycode(m_x11, XK_Alt_L);
    const KeyCode code = code_of(key);
    XTestFakeKeyEvent(m_x11, control, True, CurrentTime);
    XTestFakeKeyEvent(m_x11, alt, True, CurrentTime);
    XSync(m_x11, False);
    const std::int64_t at = monotonic_us();
    XTestFakeKeyEvent(m_x11, code, True, CurrentTime);
    XSync(m_x11, False);
    XTestFakeKeyEvent(m_x11, code, False, CurrentTime);
    XTestFakeKeyEvent(m_x11, alt, False, CurrentTime);
    XTestFakeKeyEvent(m_x11, control, False, CurrentTime);
    XSync(m_x11, False);
    return at;
  }

  void tap(const char* key) {
    const KeyCode code = code_of(key);
    XTestFakeKeyEvent(m_x11, code, True, CurrentTime);
    XTestFakeKeyEvent(m_x11, code, False, CurrentTime);
    XSync(m_x11, False);
  }

  // Whether another client holds Ctrl+Alt+`key` on the root window (our grab is refused).
  bool key_taken(const char* key) {
    const KeyCode code = code_of(key);
    const Window root = DefaultRootWindow(m_x11);
    g_x_error = false;
    auto* previous = XSetErrorHandler(note_x_error);
    XGrabKey(m_x11, code, kModifiers, root, False, GrabModeAsync, GrabModeAsync);
    XSync(m_x11, False);
    const bool taken = g_x_error;
    if (!taken)
      XUngrabKey(m_x11, code, kModifiers, root);
    XSync(m_x11, False);
    XSetErrorHandler(previous);
    return taken;
  }

  // Whether another client holds the keyboard (as an open overlay does).
  bool keyboard_taken() {
    const int grabbed = XGrabKeyboard(m_x11, DefaultRootWindow(m_x11), False, GrabModeAsync,
                                      GrabModeAsync, CurrentTime);
    if (grabbed == GrabSuccess)
      XUngrabKeyboard(m_x11, CurrentTime);
    XSync(m_x11, False);
    return grabbed == AlreadyGrabbed;
  }

 private:
  KeyCode code_of(const char* key) { return XKeysymToKeycode(m_x11, XStringToKeysym(key)); }
  Display* m_x11;
};

// Waits up to `limit` for `done`, checking every 20 ms.
template <typename Done>
bool wait_for(Done done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct Driver {
  std::string root;
  std::unique_ptr<LineChild> platform;
  std::unique_ptr<LineChild> app;
  std::unique_ptr<LineChild> bare;
  std::unique_ptr<Keyboard> keyboard;
  std::string error;
};

Driver& driver() {
  static Driver d;
  return d;
}

// The last monotonic stamp of `count` lines holding `tag` (each followed by the stamp).
std::optional<std::int64_t> last_frame(LineChild& child, const std::string& tag, int count) {
  std::int64_t last = 0;
  for (int i = 0; i < count; ++i) {
    const auto line = child.wait_line(tag, kFrameLimit);
    if (!line)
      return std::nullopt;
    last = std::max<std::int64_t>(last, std::atoll(line->c_str() + line->find(tag) + tag.size()));
  }
  return last;
}

// Milliseconds from the shortcut's press to both overlays' first frame; the overlays are then
// closed with Escape and the flow given a moment to end.
std::optional<double> press_to_overlays() {
  auto& d = driver();
  const std::int64_t pressed = d.keyboard->press(kAppKey);
  const auto painted = last_frame(*d.app, kOverlayFrame, 2);
  if (!painted)
    return std::nullopt;
  if (!wait_for([&] { return d.keyboard->keyboard_taken(); }, kFrameLimit))
    return std::nullopt;
  d.keyboard->tap("Escape");
  if (!wait_for([&] { return !d.keyboard->keyboard_taken(); }, kFrameLimit))
    return std::nullopt;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return static_cast<double>(*painted - pressed) / 1000.0;
}

// Milliseconds from the bare program's key press to both popups' first frame.
std::optional<double> press_to_bare_popups() {
  auto& d = driver();
  const std::int64_t pressed = d.keyboard->press(kBareKey);
  const auto painted = last_frame(*d.bare, kBareFrame, 2);
  if (!painted)
    return std::nullopt;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return static_cast<double>(*painted - pressed) / 1000.0;
}

bool prepare(const std::string& self) {
  auto& d = driver();
  if (!lumo::bench::split_screen()) {
    d.error = "could not split the screen into two monitors";
    return false;
  }
  d.keyboard = std::make_unique<Keyboard>();
  if (!d.keyboard->ok()) {
    d.error = "no X connection";
    return false;
  }
  char pattern[] = "/tmp/lumo-bench-shortcut-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) {
    d.error = "no private folder under /tmp";
    return false;
  }
  d.root = made;
  d.platform = std::make_unique<LineChild>(
      std::vector<std::string>{LUMO_BENCH_NODE, std::string(LUMO_BENCH_SOURCE_DIR) +
                                                    "/bench/startup/fixture/sign_in_platform.mjs"},
      std::map<std::string, std::string>{}, true);
  if (!d.platform->wait_line("READY", std::chrono::seconds(30))) {
    d.error = "the dev platform did not start";
    return false;
  }
  d.app = std::make_unique<LineChild>(std::vector<std::string>{LUMO_BENCH_DESKTOP_APP},
                                      home_env(d.root + "/home"));
  if (!d.app->wait_line(kQrShown, kLimit)) {
    d.error = "the application did not show its QR code";
    return false;
  }
  d.platform->send("agree acc-demo-owner");
  if (!d.platform->wait_line("SIGNED_IN", kLimit)) {
    d.error = "the QR login did not complete";
    return false;
  }
  if (!wait_for([&] { return d.keyboard->key_taken(kAppKey); }, kLimit)) {
    d.error = "the signed-in application did not take its screenshot shortcut";
    return false;
  }
  d.bare = std::make_unique<LineChild>(std::vector<std::string>{self, "--bare"},
                                       std::map<std::string, std::string>{});
  if (!d.bare->wait_line("BARE_READY", std::chrono::seconds(30))) {
    d.error = "the bare program did not start";
    return false;
  }
  // Unmeasured first presses (first capture, first overlay windows, font and shader caches).
  if (!press_to_overlays() || !press_to_bare_popups()) {
    d.error = "the first presses showed no frames";
    return false;
  }
  return true;
}

void run_manual(benchmark::State& state, std::optional<double> (*once)()) {
  lumo::bench::run_manual(state, driver().error, once, "a press showed no frames");
}

void BM_KeyPressToBarePopupFrames(benchmark::State& state) {
  run_manual(state, press_to_bare_popups);
}

void BM_KeyPressToOverlayFrames(benchmark::State& state) {
  run_manual(state, press_to_overlays);
}

constexpr int kRuns = 10;
BENCHMARK(BM_KeyPressToBarePopupFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRuns);
BENCHMARK(BM_KeyPressToOverlayFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRuns);

int run_driver(const std::string& self, int argc, char** argv) {
  if (!prepare(self))
    std::fprintf(stderr, "screenshot shortcut benchmark set-up: %s\n", driver().error.c_str());
  const int status = lumo::bench::run_with_ratios(
      argc, argv, {{"BM_KeyPressToOverlayFrames", "BM_KeyPressToBarePopupFrames", 1.5}});
  auto& d = driver();
  d.bare.reset();
  d.app.reset();
  d.platform.reset();
  d.keyboard.reset();
  if (!d.root.empty())
    g_spawn_command_line_sync(fmt::format("rm -rf {}", d.root).c_str(), nullptr, nullptr, nullptr,
                              nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  gchar* link = g_file_read_link("/proc/self/exe", nullptr);
  const std::string self = link != nullptr ? link : argv[0];
  g_free(link);
  if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
    return run_bare(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--driver") == 0) {
    argv[1] = argv[0];
    return run_driver(self, argc - 1, argv + 1);
  }
  // On a fresh display of the benchmark's size.
  ::unsetenv("LUMO_USE_CURRENT_DISPLAY");
  ::setenv("LUMO_DISPLAY_SIZE",
           fmt::format("{}x{}", lumo::bench::kScreenWidth, lumo::bench::kScreenHeight).c_str(), 1);
  std::vector<char*> args{const_cast<char*>(LUMO_WITH_DISPLAY), const_cast<char*>(self.c_str()),
                          const_cast<char*>("--driver")};
  for (int i = 1; i < argc; ++i)
    args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(LUMO_WITH_DISPLAY, args.data());
  std::fprintf(stderr, "cannot run %s: %s\n", LUMO_WITH_DISPLAY, std::strerror(errno));
  return 1;
}
