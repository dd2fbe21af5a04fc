// The overlay's real windows on a 3840 × 2160 X screen split into two 1920 × 2160 RandR
// monitors, each beside a bare GTK popup doing the least the same job needs:
//   first frame: from the "open_native_screenshot_overlay" call to both overlays' first painted
//     frame, beside two bare popups that turn the same capture into a cairo surface and paint it;
//   drag frame: with ten rectangles drawn inside a selection, one more dragged out with the
//     pointer (XTest motions through the X server): from each motion to the frame painted after
//     it, beside a bare popup painting the capture and a rectangle that follows the pointer.
// A frame counts as painted once the frame clock's paint phase that drew it has ended and the X
// server has handled everything the application sent.
//
//   lumo_screenshot_overlay_window_bench [--rounds N] [--motions N]
//
// The program runs itself twice on a fresh virtual display of that size (scripts/with-display,
// LUMO_DISPLAY_SIZE), at GDK scale 1 and 2, and prints the medians, the 99th percentiles and the
// ratios (goals: first frame within 1.5×; drag frame median within 1.5×, p99 within 2×).
#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ranges>
#include <set>
#include <thread>

#include "lib/dispatcher.h"
#include "lumo/framework/app.h"
#include "screenshot/screenshot_commands.h"
#include "screenshot/screenshot_sessions.h"
#include "screenshot_overlay/overlay_command.h"
#include "screenshot_overlay/overlay_interaction.h"
#include "screenshot_overlay/overlay_result.h"
#include "screenshot_overlay/overlay_shared.h"

// Last: X11's macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <gtk/gtk.h>

#include "split_screen.h"

namespace {

using lumo::bench::kScreenHeight;
using lumo::bench::kScreenWidth;
using lumo::bench::split_screen;
using lumo::lib::CommandResult;
using lumo::lib::Json;
using namespace lumo::screenshot_overlay;

// destroy_toplevels and mapped_overlays find windows by these titles, so this one must match the
// title the overlay gives its windows. Otherwise no overlay would be counted as mapped and none
// would be closed.
constexpr const char* kOverlayTitle = "LumoDesktop screenshot overlay";
constexpr const char* kBareTitle = "bare popup";

// Set in run_child's setup before the worker thread starts, and only read after that, so it needs
// no lock.
lumo::framework::AppHandle g_app;

// The steady clock never jumps with the wall clock, so differences between two stamps are true
// durations.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double elapsed_us(std::int64_t from, std::int64_t to) {
  return static_cast<double>(to - from) / 1000.0;
}

// Nearest rank, 0 < p <= 100.
double percentile(std::vector<double> values, double p) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  // The rank counts from 1. With 20 values, p = 50 gives rank 10 and so index 9 of the sorted
  // copy, while p = 99 gives ceil(19.8) = 20, the largest value.
  const auto rank =
      static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// Painted frames of any drawing area, counted by toplevel (main thread writes, workers wait).
class PaintCounter {
 public:
  // Call this before the action that causes the frames. A reset after it could wipe out a frame
  // already counted, and wait would then run into its timeout.
  void reset() {
    std::lock_guard lock(m_mutex);
    m_painted = 0;
  }
  // The time the `count`-th frame since the reset was painted; 0 when it took over 10 s.
  std::int64_t wait(int count) {
    std::unique_lock lock(m_mutex);
    // The predicate is checked before sleeping, so frames painted between the trigger and this
    // call count too. Wait on a worker only: on the main thread it would block the painting it
    // waits for.
    if (!m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_painted >= count; }))
      return 0;
    return m_last_ns;
  }
  void painted() {
    // The count and its time change under one lock, so a waiter never sees a new count with an old
    // time.
    std::lock_guard lock(m_mutex);
    ++m_painted;
    m_last_ns = now_ns();
    m_changed.notify_all();
  }
  // The pointers serve only as keys and are not followed. As a set, it turns several draws in one
  // toplevel during a phase into one frame.
  std::set<GtkWidget*> drawn;  // main thread: toplevels drawn in the current paint phase

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_painted = 0;
  std::int64_t m_last_ns = 0;
};

PaintCounter& paints() {
  static PaintCounter counter;
  return counter;
}

void on_after_paint(GdkFrameClock*, gpointer toplevel) {
  // A paint phase in which no drawing area of this toplevel was drawn leaves nothing to erase and
  // is not counted. Erasing also readies the set for the next frame.
  if (paints().drawn.erase(static_cast<GtkWidget*>(toplevel)) == 0)
    return;
  // The sync waits for the X server's reply, so it must come before painted() takes the time.
  // Without it the stamp would leave out drawing requests still queued.
  gdk_display_sync(gdk_display_get_default());
  paints().painted();
}

// Runs before every "draw" handler: notes the toplevel and, once per frame clock, follows the
// end of its paint phases.
gboolean on_draw_emission(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  // The first signal value is the object that emits the signal, here the widget about to be drawn.
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  // TRUE keeps the emission hook installed; FALSE would remove it and end all counting.
  if (!GTK_IS_DRAWING_AREA(widget))
    return TRUE;
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (clock == nullptr)
    return TRUE;
  paints().drawn.insert(toplevel);
  // The mark on the clock makes the connection happen once. Without it each draw would add another
  // after-paint handler, and all of them would run on every later frame.
  if (g_object_get_data(G_OBJECT(clock), "lumo-bench-followed") == nullptr) {
    g_object_set_data(G_OBJECT(clock), "lumo-bench-followed", toplevel);
    g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), toplevel);
  }
  return TRUE;
}

// The overlays and the bare popups.
void destroy_toplevels() {
  // GTK may only be used from the main thread, and the callers are on the worker, so the work is
  // handed over and waited for.
  g_app.run_on_main_thread_sync([] {
    // The list is a fresh one, so closing a window does not change the links being walked. Freeing
    // it releases the links, not the windows.
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
      const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
      // An untitled window gives null, which must not reach string_view. Windows with other titles
      // stay open.
      if (title != nullptr &&
          (std::string_view(title) == kOverlayTitle || std::string_view(title) == kBareTitle))
        gtk_widget_destroy(GTK_WIDGET(w->data));
    }
    g_list_free(windows);
    // A window drawn but destroyed before its after-paint would leave its pointer behind, and a
    // later window at the same address could then be taken for it.
    paints().drawn.clear();
  });
}

std::size_t mapped_overlays() {
  return g_app.run_on_main_thread_sync([] {
    std::size_t count = 0;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
      const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
      if (title != nullptr && std::string_view(title) == kOverlayTitle &&
          gtk_widget_get_mapped(GTK_WIDGET(w->data)))
        ++count;
    }
    g_list_free(windows);
    return count;
  });
}

// Commands through the application's dispatcher, as the page calls them.
struct Dispatch {
  // Shared, because each call makes its own dispatcher over this one table.
  std::shared_ptr<lumo::lib::CommandTable> table = std::make_shared<lumo::lib::CommandTable>();
  Dispatch() {
    (void)table->add_all(lumo::screenshot::screenshot_commands());
    (void)table->add_all(overlay_commands());
  }
  // Returns at once with a future, so that the caller can time frames while the command is still
  // running.
  std::future<CommandResult> call(const std::string& command, const Json& payload) {
    // The promise is held by a shared pointer because the answer may come after this function has
    // returned, and because a promise itself cannot be copied along with the callback.
    auto answer = std::make_shared<std::promise<CommandResult>>();
    auto future = answer->get_future();
    lumo::lib::Dispatcher dispatcher(
        table, g_app, [](std::function<void()> task) { g_app.spawn(std::move(task)); });
    (void)dispatcher.handle(
        {command, payload, false, {"main", "main", "app://localhost/", true}},
        [answer](CommandResult result) { answer->set_value(std::move(result)); });
    return future;
  }
};

// XTest input through the X server, from a worker's own connection.
class Pointer {
 public:
  // Check ok() before any other method, as they use the connection without testing it for null.
  Pointer() : m_x11(XOpenDisplay(nullptr)) {}
  ~Pointer() {
    if (m_x11 != nullptr)
      XCloseDisplay(m_x11);
  }
  // A copy would close the same connection a second time.
  Pointer(const Pointer&) = delete;
  Pointer& operator=(const Pointer&) = delete;
  [[nodiscard]] bool ok() const { return m_x11 != nullptr; }
  void move(double x, double y) {
    // Positions are device pixels on the root window, so callers multiply GTK coordinates by the
    // scale first. Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(m_x11, -1, static_cast<int>(std::lround(x)),
                         static_cast<int>(std::lround(y)), CurrentTime);
    // Waits until the server has taken the motion. False keeps events already queued on this
    // connection.
    XSync(m_x11, False);
  }
  void button(bool down) {
    XTestFakeButtonEvent(m_x11, 1, down ? True : False, CurrentTime);
    XSync(m_x11, False);
  }
  void key(const char* name) {
    const KeyCode code = XKeysymToKeycode(m_x11, XStringToKeysym(name));
    XTestFakeKeyEvent(m_x11, code, True, CurrentTime);
    XTestFakeKeyEvent(m_x11, code, False, CurrentTime);
    XSync(m_x11, False);
  }

 private:
  Display* m_x11;
};

// A bare popup over one monitor: the capture as a cairo surface, painted, and a rectangle from
// the press to the pointer while button 1 is held.
struct BareView {
  // Owned by the view and released in the drawing area's destroy handler.
  cairo_surface_t* surface = nullptr;
  double scale = 1;
  bool dragging = false;
  // In GTK units, as events report them, not in pixels of the capture.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The caller owns the returned surface.
cairo_surface_t* bare_surface(const lumo::screenshot_capture::RgbaImage& image) {
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, static_cast<int>(image.width), static_cast<int>(image.height));
  unsigned char* data = cairo_image_surface_get_data(surface);
  // Cairo may pad its rows, so each row is found through the stride and not through width times
  // four.
  const int stride = cairo_image_surface_get_stride(surface);
  // RGB24 keeps each pixel in one 32-bit word with red above green above blue, while the capture
  // has separate R, G, B and A bytes. Bytes 12 34 56 FF (hex) become the word 00123456; the alpha
  // is dropped.
  for (std::uint32_t y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(stride) * y);
    const std::uint8_t* p = image.pixel(0, y);
    for (std::uint32_t x = 0; x < image.width; ++x, p += 4)
      row[x] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
  // Needed after writing pixels directly, so that cairo does not go on using anything it cached
  // from the surface.
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Run this on the main thread. The window is shown here but painted later by its frame clock, so
// callers wait for the frame after this has returned.
GtkWidget* bare_popup(const lumo::screenshot::ScreenshotSessionDisplay& display, double scale) {
  auto* view = new BareView{bare_surface(*display.image), scale};
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_title(GTK_WINDOW(window), kBareTitle);
  // The display's place and size are in device pixels and GTK wants its own units: at scale 2 a
  // monitor at x = 1920 with width 1920 gets a popup at 960 with width 960.
  gtk_window_move(GTK_WINDOW(window), static_cast<int>(display.x / scale),
                  static_cast<int>(display.y / scale));
  gtk_widget_set_size_request(window, static_cast<int>(display.width / scale),
                              static_cast<int>(display.height / scale));
  GtkWidget* area = gtk_drawing_area_new();
  // A drawing area does not receive pointer events unless they are asked for. The motion mask
  // covers only moves with button 1 held, so a plain move causes no redraw.
  gtk_widget_add_events(area,
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) {
                     auto* v = static_cast<BareView*>(data);
                     cairo_save(cr);
                     // GTK has already scaled the context for the monitor. Dividing by the scale
                     // undoes that, so one pixel of the capture lands on one device pixel; the
                     // restore brings GTK units back for the rectangle.
                     cairo_scale(cr, 1 / v->scale, 1 / v->scale);
                     cairo_set_source_surface(cr, v->surface, 0, 0);
                     cairo_paint(cr);
                     cairo_restore(cr);
                     if (v->dragging) {
                       cairo_rectangle(cr, std::min(v->x0, v->x1), std::min(v->y0, v->y1),
                                       std::abs(v->x1 - v->x0), std::abs(v->y1 - v->y0));
                       cairo_set_source_rgb(cr, 1, 0.23, 0.19);
                       cairo_set_line_width(cr, 2);
                       cairo_stroke(cr);
                     }
                     return FALSE;
                   }),
                   view);
  g_signal_connect(area, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) {
                     auto* v = static_cast<BareView*>(data);
                     v->dragging = true;
                     // Both corners start at the press. No redraw is asked for here, so the first
                     // frame of a drag comes from a motion.
                     v->x0 = v->x1 = event->x;
                     v->y0 = v->y1 = event->y;
                     return TRUE;
                   }),
                   view);
  g_signal_connect(area, "motion-notify-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEventMotion* event, gpointer data) {
                     auto* v = static_cast<BareView*>(data);
                     v->x1 = event->x;
                     v->y1 = event->y;
                     // Queues the whole area, so each motion repaints the capture as well as the
                     // rectangle.
                     gtk_widget_queue_draw(widget);
                     return TRUE;
                   }),
                   view);
  // The view lives exactly as long as the area whose handlers use it.
  g_signal_connect(area, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* v = static_cast<BareView*>(data);
                     cairo_surface_destroy(v->surface);
                     delete v;
                   }),
                   view);
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_widget_show_all(window);
  return window;
}

struct Session {
  std::string id;
  std::vector<lumo::screenshot::ScreenshotSessionDisplay> displays;  // left to right
};

// Gives nullopt when the command fails or the session's displays cannot be read.
std::optional<Session> start_session(Dispatch& d) {
  auto started = d.call("start_screenshot_session", Json::object()).get();
  if (!started)
    return std::nullopt;
  Session session{(*started)["sessionId"].get<std::string>(), {}};
  auto displays =
      lumo::screenshot::session_displays(lumo::screenshot::screenshot_sessions(), session.id);
  if (!displays)
    return std::nullopt;
  session.displays = *displays;
  // drag_frames takes the first display as the left monitor, so the order matters.
  std::sort(session.displays.begin(), session.displays.end(),
            [](const auto& a, const auto& b) { return a.x < b.x; });
  return session;
}

Json first_frames(Dispatch& d, const Session& session, int rounds) {
  std::vector<double> overlay, bare;
  // Round 0 is run but not kept, so 20 rounds open the windows 21 times and give 20 samples.
  // Overlay and bare popups alternate, so slow changes in machine load touch both alike.
  for (int round = 0; round < rounds + 1; ++round) {
    paints().reset();
    const std::int64_t start = now_ns();
    auto answer = d.call("open_native_screenshot_overlay", {{"sessionId", session.id}});
    const std::int64_t painted = paints().wait(static_cast<int>(session.displays.size()));
    // The count alone does not say which windows painted, so the number of mapped overlays is
    // checked as well.
    if (painted == 0 || mapped_overlays() != session.displays.size())
      return {{"error", "the overlays did not paint"}};
    // The windows go before the answer is collected, so a command that answers only when its
    // overlay closes cannot block the loop.
    destroy_toplevels();
    (void)answer.get();

    paints().reset();
    const std::int64_t bare_start = now_ns();
    // The time includes the hand-over to the main thread and the copy of each capture into its
    // surface.
    g_app.run_on_main_thread_sync([&session] {
      const double scale =
          gdk_monitor_get_scale_factor(gdk_display_get_monitor(gdk_display_get_default(), 0));
      for (const auto& display : session.displays)
        (void)bare_popup(display, scale);
    });
    const std::int64_t bare_painted = paints().wait(static_cast<int>(session.displays.size()));
    destroy_toplevels();
    if (bare_painted == 0)
      return {{"error", "the bare popups did not paint"}};
    if (round == 0)
      continue;  // warm-up
    overlay.push_back(elapsed_us(start, painted));
    bare.push_back(elapsed_us(bare_start, bare_painted));
  }
  return {{"overlay", overlay}, {"bare", bare}};
}

// One frame per motion, from the motion to the frame painted after it.
std::vector<double> drag_motions(Pointer& pointer, double x0, double y0, int motions) {
  std::vector<double> frames;
  // The next motion is sent only after the last one's frame, so two motions never share a frame.
  // With 200 motions from (60, 80) the pointer ends at (1260, 980), still on the left monitor.
  for (int i = 1; i <= motions; ++i) {
    paints().reset();
    const std::int64_t start = now_ns();
    pointer.move(x0 + 600 + 3.0 * i, y0 + 500 + 2.0 * i);
    const std::int64_t painted = paints().wait(1);
    // An empty result tells the caller that a frame did not come in time; a full run has at least
    // one sample.
    if (painted == 0)
      return {};
    frames.push_back(elapsed_us(start, painted));
  }
  return frames;
}

// Lets earlier input reach the application and be handled, so that its frames are not counted for
// the next motion.
void settle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  g_app.run_on_main_thread_sync([] {
    while (gtk_events_pending() != 0)
      gtk_main_iteration_do(FALSE);
  });
}

Json drag_frames(Dispatch& d, const Session& session, double scale, int motions) {
  Pointer pointer;
  if (!pointer.ok())
    return {{"error", "no X connection"}};
  const auto& display = session.displays.front();
  auto answer = d.call("open_native_screenshot_overlay", {{"sessionId", session.id}});
  // Polls for up to 200 × 20 ms, or 4 s, until an overlay is mapped on each display.
  for (int i = 0; i < 200 && mapped_overlays() != session.displays.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  settle();
  // The same gestures through a mirror of the view give the toolbar's place.
  auto [sender, receiver] = response_channel();
  // The mirror has no window. It gets the same points as the real overlay, and so tells where the
  // buttons are and how many items were drawn.
  OverlayViewState mirror =
      initial_view_state(display, {}, true, std::make_shared<OverlayShared>(std::move(sender)),
                         display.logical_width, display.logical_height);
  // Points are in GTK units from the left monitor's corner. The pointer gets them times the scale,
  // so (20, 20) becomes (40, 40) at scale 2, while the mirror gets them as they are. No display
  // offset is added, so this works only for a monitor at the screen's origin.
  auto gesture = [&](Point from, Point to) {
    pointer.move(from.x * scale, from.y * scale);
    pointer.button(true);
    pointer.move((from.x + to.x) / 2 * scale, (from.y + to.y) / 2 * scale);
    pointer.move(to.x * scale, to.y * scale);
    pointer.button(false);
    settle();
    mouse_down(mirror, from);
    mouse_dragged(mirror, to);
    mouse_up(mirror, to);
  };
  const double w = display.logical_width;
  const double h = display.logical_height;
  gesture({20, 20}, {w - 20, h * 0.8});
  if (!mirror.toolbar) {
    destroy_toplevels();
    return {{"error", "no toolbar"}};
  }
  for (const auto& button : *mirror.toolbar) {
    if (button.action == ToolbarAction::Rectangle) {
      // Pressing and releasing at the button's centre makes the gesture a click.
      const Point c{button.rect.x + button.rect.width / 2, button.rect.y + button.rect.height / 2};
      gesture(c, c);
    }
  }
  // In a view 1920 wide and 2160 high, x runs from 40 to 1588 in steps of 172 and each rectangle
  // spans y 60 to 780, so all lie within the selection, which ends at (1900, 1728).
  for (int i = 0; i < 10; ++i) {
    const double x = 40 + i * (w - 200) / 10;
    gesture({x, 60}, {x + 120, 60 + h / 3});
  }
  if (mirror.history.items.size() != 10) {
    destroy_toplevels();
    return {{"error", "the ten rectangles were not drawn"}};
  }
  const Point from{60, 80};
  pointer.move(from.x * scale, from.y * scale);
  pointer.button(true);
  // The press is settled before measuring, so a frame it causes is not taken for the first
  // motion's.
  settle();
  std::vector<double> overlay = drag_motions(pointer, from.x * scale, from.y * scale, motions);
  pointer.button(false);
  // Escape closes the overlay and so must come before the wait for the command's answer.
  pointer.key("Escape");
  (void)answer.get();
  destroy_toplevels();

  g_app.run_on_main_thread_sync([&display, scale] { (void)bare_popup(display, scale); });
  settle();
  // Same start, scale and number of motions as for the overlay, so both windows see the same
  // pointer path.
  pointer.move(from.x * scale, from.y * scale);
  pointer.button(true);
  settle();
  std::vector<double> bare = drag_motions(pointer, from.x * scale, from.y * scale, motions);
  pointer.button(false);
  destroy_toplevels();
  if (overlay.empty() || bare.empty())
    return {{"error", "a drag frame was not painted"}};
  return {{"overlay", overlay}, {"bare", bare}};
}

int run_child(char* program, int rounds, int motions) {
  // Must come before the application opens its display, so that GDK finds two monitors from the
  // start.
  if (!split_screen()) {
    std::fprintf(stderr, "could not split the screen into two monitors\n");
    return 1;
  }
  // Stays 1 unless the worker gets as far as printing its result. A measuring error still gives 0
  // here and travels inside the result.
  int status = 1;
  lumo::framework::App app;
  app.setup([&](lumo::framework::AppHandle& handle) -> lumo::Result<void> {
    g_app = handle;
    // Installed before any overlay or popup exists, so their first draws are seen.
    g_signal_add_emission_hook(g_signal_lookup("draw", GTK_TYPE_WIDGET), 0, on_draw_emission,
                               nullptr, nullptr);
    // The measuring blocks on frames and on calls into the main thread, so it needs a thread of
    // its own. The reference to status holds because run_child stays in app.run until the worker
    // asks for the exit.
    std::thread([&status, handle, rounds, motions] {
      Dispatch d;
      Json result = Json::object();
      const double scale = g_app.run_on_main_thread_sync([] {
        return static_cast<double>(
            gdk_monitor_get_scale_factor(gdk_display_get_monitor(gdk_display_get_default(), 0)));
      });
      result["scale"] = scale;
      // The test for a missing session comes first, so the display count is read only from a real
      // one.
      if (auto session = start_session(d); !session || session->displays.size() != 2) {
        result["error"] = "the session does not show two displays";
      } else {
        if (scale == 1)
          result["first_frame"] = first_frames(d, *session, rounds);
        result["drag_frame"] = drag_frames(d, *session, scale, motions);
        (void)d.call("cancel_screenshot_session", {{"sessionId", session->id}}).get();
      }
      // The prefix lets the parent pick this line out of whatever else reaches standard output.
      std::printf("RESULT %s\n", result.dump().c_str());
      // Standard output is a pipe here and therefore buffered, so the line is pushed out before
      // the exit.
      std::fflush(stdout);
      status = 0;
      handle.exit(0);
    }).detach();
    return {};
  });
  lumo::framework::AppContext context;
  context.product_name = "LumoOverlayBench";
  context.version = "0.0.0";
  context.identifier = "com.lumo.OverlayBench";
  // Only the program's name is passed on, so the benchmark's own options do not reach the
  // application.
  char* run_argv[] = {program, nullptr};
  const int loop = app.run(context, 1, run_argv);
  return status != 0 ? status : loop;
}

struct Stats {
  double median = 0;
  double p99 = 0;
};

Stats stats(const Json& values) {
  const std::vector<double> v = values.get<std::vector<double>>();
  return {percentile(v, 50), percentile(v, 99)};
}

// Times are in microseconds. A p99 goal of 0 leaves out the p99 ratio, as for first_frame. A pair
// without both sample lists is printed as it is, which shows its error text.
void print_pair(const std::string& name, const Json& pair, double median_goal, double p99_goal) {
  if (!pair.contains("overlay") || !pair.contains("bare")) {
    fmt::print("{}: not measured ({})\n", name, pair.dump());
    return;
  }
  const Stats overlay = stats(pair["overlay"]);
  const Stats bare = stats(pair["bare"]);
  fmt::print("{:<24} {:>8} {:>12.0f} {:>10.0f}\n", name + " overlay", pair["overlay"].size(),
             overlay.median, overlay.p99);
  fmt::print("{:<24} {:>8} {:>12.0f} {:>10.0f}\n", name + " bare", pair["bare"].size(), bare.median,
             bare.p99);
  // Medians of 12000 and 10000 print as 1.20x. Goals are only printed; missing one does not change
  // the exit status.
  fmt::print("{} overlay / bare: median {:.2f}x (goal {:.1f}x)", name, overlay.median / bare.median,
             median_goal);
  if (p99_goal > 0)
    fmt::print(", p99 {:.2f}x (goal {:.1f}x)", overlay.p99 / bare.p99, p99_goal);
  fmt::print("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  int motions = 200;
  bool child = false;
  for (int i = 1; i < argc; ++i) {
    // An option without its value and unknown options are ignored. A value that is not a number
    // reads as 0 and is raised to 1.
    if (std::strcmp(argv[i], "--child") == 0)
      child = true;
    else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--motions") == 0 && i + 1 < argc)
      motions = std::max(1, std::atoi(argv[++i]));
  }
  if (child)
    return run_child(argv[0], rounds, motions);

  // The application's folders in a fresh place, removed afterwards.
  char pattern[] = "/tmp/lumo-bench-overlay-window-XXXXXX";
  // mkdtemp writes the final name into the pattern, which is why that is a writable array. On
  // failure root stays empty, and both the folder variables and the removal are skipped.
  const char* made = ::mkdtemp(pattern);
  const std::string root = made != nullptr ? made : "";
  for (const char* variable :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    if (!root.empty())
      ::setenv(variable, (root + "/" + variable).c_str(), 1);
  }
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  // The link gives a full path, so the display script can start the program from any working
  // directory.
  const std::string program = self != nullptr ? self : argv[0];
  g_free(self);
  ::unsetenv("LUMO_USE_CURRENT_DISPLAY");
  ::setenv("LUMO_DISPLAY_SIZE", fmt::format("{}x{}", kScreenWidth, kScreenHeight).c_str(), 1);
  fmt::print("Screenshot overlay windows on {}x{} split in two monitors, microseconds\n",
             kScreenWidth, kScreenHeight);
  fmt::print("{:<24} {:>8} {:>12} {:>10}\n", "", "samples", "median", "p99");
  int status = 0;
  // GDK reads GDK_SCALE when it starts, so each scale needs a new process.
  for (const char* scale : {"1", "2"}) {
    ::setenv("GDK_SCALE", scale, 1);
    // Named strings, because child_argv keeps pointers into them until the spawn returns.
    const std::string rounds_text = std::to_string(rounds);
    const std::string motions_text = std::to_string(motions);
    const char* child_argv[] = {
        LUMO_WITH_DISPLAY, program.c_str(),      "--child", "--rounds", rounds_text.c_str(),
        "--motions",       motions_text.c_str(), nullptr};
    gchar* out = nullptr;
    gint wait_status = 0;
    // The child inherits this environment, including GDK_SCALE and the private folders. Its
    // standard output is captured, while its error output goes straight through.
    const gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(child_argv), nullptr,
                                      G_SPAWN_CHILD_INHERITS_STDIN, nullptr, nullptr, &out, nullptr,
                                      &wait_status, nullptr);
    std::string line;
    // If several lines carry the prefix, the last one counts.
    for (const std::string_view text(out != nullptr ? out : "");
         const auto part : std::views::split(text, '\n')) {
      const std::string_view piece(part.begin(), part.end());
      if (piece.starts_with("RESULT "))
        line = piece.substr(7);
    }
    g_free(out);
    // With exceptions off, an empty or broken line gives a discarded value, so a child that died
    // early is reported below and does not end the program.
    const Json result = Json::parse(line, nullptr, false);
    if (ran == FALSE || result.is_discarded() || result.contains("error")) {
      fmt::print("scale {}: no result (wait status {}) {}\n", scale, wait_status,
                 result.is_discarded() ? "" : result["error"].dump());
      // A failed scale sets the exit status, but the other scale is still measured.
      status = 1;
      continue;
    }
    // Present only at scale 1, as run_child skips this measurement at other scales.
    if (result.contains("first_frame"))
      print_pair("first_frame", result["first_frame"], 1.5, 0);
    print_pair(fmt::format("drag_frame/scale{}", scale), result["drag_frame"], 1.5, 2.0);
  }
  if (!root.empty())
    g_spawn_command_line_sync(fmt::format("rm -rf {}", root).c_str(), nullptr, nullptr, nullptr,
                              nullptr);
  return status;
}
