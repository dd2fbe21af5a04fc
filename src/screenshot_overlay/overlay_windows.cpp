/*
 * Puts one popup window on each monitor that shows a display of the session and turns GTK's events
 * into calls on that view's state. `show_overlay_windows` builds the views, which share one
 * OverlayShared for the answer and one OverlayCall for the seat grab and keyboard target. Pointer
 * and key handlers change the state, then call `after_change`, which redraws and updates the input
 * method; composed text comes back through the input method's own signals. Destroying a window
 * destroys its drawing area, whose handler unregisters and deletes the view, so no view may be
 * used after its window is closed.
 */
#include "screenshot_overlay/overlay_windows.h"

#include <cmath>
#include <memory>
#include <utility>

#include "logging/logging.h"
#include "screenshot/gdk_display_settings.h"
#include "screenshot/screenshot_sessions.h"
#include "screenshot/x11_display_source.h"
#include "screenshot_overlay/overlay_drawing.h"
#include "screenshot_overlay/overlay_interaction.h"
#include "screenshot_overlay/overlay_result.h"
#include "screenshot_overlay/overlay_text.h"

// Last: X11's macros clash with the headers above.
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace lumo::screenshot_overlay {
namespace {

using screenshot::kLogTarget;
using screenshot::ScreenshotSessionDisplay;

// The first attempt is immediate and 49 more follow at 20 ms, so a refused grab is given up after
// about 980 ms.
constexpr int kGrabAttempts = 50;
constexpr guint kGrabRetryMs = 20;

struct OverlayView;

// The GTK side of one call: its live views, the one keys go to, and the seat grab (pointer and
// keyboard, owner events on, so a press on any overlay reaches that overlay's view).
struct OverlayCall : std::enable_shared_from_this<OverlayCall> {
  std::vector<OverlayView*> views;  // in creation order
  OverlayView* key_view = nullptr;
  // The window the grab is wanted for; null tells a pending attempt to stop.
  GtkWidget* grab_widget = nullptr;
  bool grabbed = false;
  guint grab_retry = 0;
  int grab_attempts = 0;

  ~OverlayCall() { release_grab(); }
  void grab(GtkWidget* window);
  void release_grab();
  void view_gone(OverlayView* view);
};

// Freed by `on_area_destroy`. It is built by position in `show_overlay_windows`, so the field
// order matters there.
struct OverlayView {
  OverlayViewState state;
  CairoSurface capture;
  CairoSurface dimmed;  // the capture under the dimming
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  GtkIMContext* im = nullptr;
  // Each view shares ownership, so the call lasts at least until its last view is deleted.
  std::shared_ptr<OverlayCall> call;
  bool painted = false;

  ~OverlayView() {
    if (im != nullptr) {
      // The context is reference counted and may outlive this view, so handlers that carry `this`
      // are cut off first.
      g_signal_handlers_disconnect_by_data(im, this);
      gtk_im_context_set_client_window(im, nullptr);
      g_object_unref(im);
    }
  }
};

// Held weakly, so a waiting timer neither extends the call's life nor reaches a deleted one.
struct GrabAttempt {
  std::weak_ptr<OverlayCall> call;
};

gboolean try_grab(gpointer data) {
  auto call = static_cast<GrabAttempt*>(data)->call.lock();
  if (!call || call->grab_widget == nullptr)
    return G_SOURCE_REMOVE;
  GdkWindow* window = gtk_widget_get_window(call->grab_widget);
  GdkDisplay* display = gdk_display_get_default();
  // A window that has no GdkWindow yet counts as a failed attempt and is retried.
  if (window != nullptr && display != nullptr &&
      gdk_seat_grab(gdk_display_get_default_seat(display), window,
                    static_cast<GdkSeatCapabilities>(GDK_SEAT_CAPABILITY_POINTER |
                                                     GDK_SEAT_CAPABILITY_KEYBOARD),
                    TRUE, nullptr, nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS) {
    call->grabbed = true;
    // Cleared because returning G_SOURCE_REMOVE ends the timer; `release_grab` must not remove
    // that id again.
    call->grab_retry = 0;
    // An override-redirect window gets no focus from the window manager: give it the X input
    // focus, so that keys are not reported to another window of this process.
    if (GDK_IS_X11_WINDOW(window)) {
      XSetInputFocus(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), RevertToParent,
                     CurrentTime);
    }
    return G_SOURCE_REMOVE;
  }
  if (++call->grab_attempts >= kGrabAttempts) {
    logging::warn(kLogTarget, "[ScreenshotOverlay] event=grab-refused");
    call->grab_retry = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void OverlayCall::grab(GtkWidget* window) {
  // Must come before the assignment below, since it clears `grab_widget`.
  release_grab();
  grab_widget = window;
  grab_attempts = 0;
  auto* attempt = new GrabAttempt{weak_from_this()};
  // If a timer is needed, its destroy callback owns `attempt`; otherwise it is deleted here.
  if (try_grab(attempt) == G_SOURCE_CONTINUE) {
    grab_retry = g_timeout_add_full(G_PRIORITY_DEFAULT, kGrabRetryMs, try_grab, attempt,
                                    [](gpointer data) { delete static_cast<GrabAttempt*>(data); });
  } else {
    delete attempt;
  }
}

void OverlayCall::release_grab() {
  // May be called repeatedly: each part is undone only if it is in place. Dropping the timer also
  // frees its GrabAttempt.
  if (grab_retry != 0) {
    g_source_remove(grab_retry);
    grab_retry = 0;
  }
  grab_widget = nullptr;
  if (!grabbed)
    return;
  grabbed = false;
  if (GdkDisplay* display = gdk_display_get_default())
    gdk_seat_ungrab(gdk_display_get_default_seat(display));
}

// Keeps the input-method focus with the view that gets the keys: the old context loses it before
// the new one gains it. `view` may be null.
void set_key_view(OverlayCall& call, OverlayView* view) {
  if (call.key_view == view)
    return;
  if (call.key_view != nullptr)
    gtk_im_context_focus_out(call.key_view->im);
  call.key_view = view;
  if (view != nullptr)
    gtk_im_context_focus_in(view->im);
}

void OverlayCall::view_gone(OverlayView* view) {
  std::erase(views, view);
  if (key_view == view) {
    // Cleared directly so that `set_key_view` sends no focus-out to the departing view.
    key_view = nullptr;
    if (!views.empty())
      set_key_view(*this, views.back());
  }
  // Once the call has finished every window is on its way out: nothing to grab again.
  if (views.empty() || view->state.finished()) {
    release_grab();
  } else if (grab_widget == view->window) {
    // The grab was on the window now going away, so it moves to the newest one left.
    grab(views.back()->window);
  }
}

// A window `finish` closes; the pointer clears itself when the window is destroyed first.
class GtkOverlayWindow final : public OverlayWindow {
 public:
  explicit GtkOverlayWindow(GtkWidget* window) : m_window(window) {
    g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
  }
  ~GtkOverlayWindow() override {
    if (m_window != nullptr)
      g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
  }
  GtkOverlayWindow(const GtkOverlayWindow&) = delete;
  GtkOverlayWindow& operator=(const GtkOverlayWindow&) = delete;

  void close() override {
    if (m_window == nullptr)
      return;
    // Detached before destruction, so a second or nested `close` finds null and returns.
    // Destroying the window deletes its view through `on_area_destroy`.
    GtkWidget* window = m_window;
    g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    m_window = nullptr;
    gtk_widget_hide(window);
    gtk_widget_destroy(window);
  }

 private:
  GtkWidget* m_window;
};

// After a handler: redraw, and keep the input method in step with the draft.
void after_change(OverlayView* view, bool had_draft, Handled handled) {
  // Finishing may already have closed the windows and deleted their views, so `view` must not be
  // touched here.
  if (handled == Handled::Finished)
    return;
  // The draft has just ended: the input method drops its unfinished composition so that it does
  // not carry over into the next draft.
  if (had_draft && !view->state.text_draft)
    gtk_im_context_reset(view->im);
  if (view->state.text_draft) {
    // GDK rectangles hold whole numbers: a draft at (10.6, 20.4) is reported as (11, 20).
    const Rect cursor = text_cursor_rect(view->state);
    GdkRectangle area{static_cast<int>(std::lround(cursor.x)),
                      static_cast<int>(std::lround(cursor.y)), static_cast<int>(cursor.width),
                      static_cast<int>(cursor.height)};
    gtk_im_context_set_cursor_location(view->im, &area);
  }
  if (handled == Handled::Redraw)
    gtk_widget_queue_draw(view->area);
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* view = static_cast<OverlayView*>(data);
  draw_overlay(cr, view->state, view->capture.get(), view->dimmed.get());
  if (!view->painted) {
    // The monotonic clock of the first frame, for timing how soon an overlay shows.
    view->painted = true;
    logging::info(kLogTarget, "[ScreenshotOverlay] event=first-frame monotonic_us={}",
                  g_get_monotonic_time());
  }
  return TRUE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* view = static_cast<OverlayView*>(data);
  // A double click also arrives as GDK_2BUTTON_PRESS on top of its two ordinary presses; only the
  // ordinary ones count.
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS)
    return TRUE;
  set_key_view(*view->call, view);
  // Read before the handler runs, so that `after_change` can tell whether the press ended the
  // draft.
  const bool had_draft = view->state.text_draft.has_value();
  after_change(view, had_draft, mouse_down(view->state, {event->x, event->y}));
  return TRUE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* view = static_cast<OverlayView*>(data);
  if ((event->state & GDK_BUTTON1_MASK) == 0)
    return TRUE;
  after_change(view, view->state.text_draft.has_value(),
               mouse_dragged(view->state, {event->x, event->y}));
  // The hint mask makes GDK hold back further motion until asked, so a drag would stall without
  // this.
  gdk_event_request_motions(event);
  return TRUE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* view = static_cast<OverlayView*>(data);
  if (event->button != 1)
    return TRUE;
  const bool had_draft = view->state.text_draft.has_value();
  after_change(view, had_draft, mouse_up(view->state, {event->x, event->y}));
  return TRUE;
}

// Used without a draft; with one, `text_command` reads the key instead and treats both Enter keys
// alike.
OverlayKey overlay_key(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Return:
      return OverlayKey::Return;
    case GDK_KEY_KP_Enter:
      return OverlayKey::KeypadEnter;
    case GDK_KEY_Escape:
      return OverlayKey::Escape;
    default:
      return OverlayKey::Other;
  }
}

TextCommand text_command(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return TextCommand::InsertNewline;
    case GDK_KEY_Escape:
      return TextCommand::CancelOperation;
    case GDK_KEY_BackSpace:
      return TextCommand::DeleteBackward;
    default:
      return TextCommand::Other;
  }
}

// Keys reach whichever overlay holds the grab; they belong to the view last pressed in.
gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* receiving = static_cast<OverlayView*>(data);
  OverlayView* view = receiving->call->key_view != nullptr ? receiving->call->key_view : receiving;
  if (view->state.finished())
    return TRUE;
  const bool had_draft = view->state.text_draft.has_value();
  if (had_draft) {
    // Releases are offered to the input method as well, but only an unconsumed press becomes a
    // command. Ordinary letters come back through its commit signal, not from here.
    if (gtk_im_context_filter_keypress(view->im, event) == FALSE && event->type == GDK_KEY_PRESS) {
      do_text_command(view->state, text_command(event->keyval));
    }
    // `had_draft` is still true here, so a Return that committed the draft also resets the input
    // method.
    after_change(view, had_draft, Handled::Redraw);
    return TRUE;
  }
  if (event->type != GDK_KEY_PRESS)
    return TRUE;
  after_change(view, had_draft, key_down(view->state, overlay_key(event->keyval)));
  return TRUE;
}

void on_im_commit(GtkIMContext*, const gchar* text, gpointer data) {
  auto* view = static_cast<OverlayView*>(data);
  insert_text(view->state, text != nullptr ? std::string_view(text) : std::string_view());
  gtk_widget_queue_draw(view->area);
}

void on_im_preedit_changed(GtkIMContext* im, gpointer data) {
  auto* view = static_cast<OverlayView*>(data);
  gchar* preedit = nullptr;
  // The string is the caller's to free; its attributes and caret position are not asked for.
  gtk_im_context_get_preedit_string(im, &preedit, nullptr, nullptr);
  const bool redraw =
      set_marked_text(view->state, preedit != nullptr ? std::string_view(preedit) : "");
  g_free(preedit);
  if (redraw)
    gtk_widget_queue_draw(view->area);
}

// The draft offers no surrounding text to the input method.
gboolean on_im_retrieve_surrounding(GtkIMContext*, gpointer) {
  return FALSE;
}

void on_realize(GtkWidget* area, gpointer data) {
  auto* view = static_cast<OverlayView*>(data);
  // The area has a GdkWindow only once it is realized, so the input method cannot be given one
  // earlier.
  gtk_im_context_set_client_window(view->im, gtk_widget_get_window(area));
}

void on_area_destroy(GtkWidget*, gpointer data) {
  auto* view = static_cast<OverlayView*>(data);
  // This copy keeps the call alive through `view_gone` and past `delete view`, which drops the
  // view's own reference.
  std::shared_ptr<OverlayCall> call = view->call;
  call->view_gone(view);
  delete view;
}

struct Screen {
  std::uint32_t number = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The RandR monitors in the server's order (GDK leaves out monitors without an output), in
// points of GDK's scale.
std::vector<Screen> overlay_screens() {
  const screenshot::X11DisplaySettings settings = screenshot::gdk_display_settings();
  screenshot::X11DisplaySource source(settings);
  auto monitors = source.monitors();
  std::vector<Screen> screens;
  if (!monitors) {
    logging::warn(kLogTarget, "[ScreenshotOverlay] event=monitors-failed message={}",
                  monitors.error().display_text());
    // An empty list makes `show_overlay_windows` answer Cancelled.
    return screens;
  }
  // At scale 2, a 3840 × 2160 monitor at x 3840 becomes 1920 × 1080 at x 1920; a scale of zero or
  // less counts as 1.
  const double scale = settings.scale_factor > 0 ? settings.scale_factor : 1.0;
  for (const auto& monitor : *monitors) {
    screens.push_back({monitor.id, monitor.x / scale, monitor.y / scale, monitor.width / scale,
                       monitor.height / scale});
  }
  return screens;
}

GtkWidget* create_window(OverlayView* view, const Screen& screen) {
  // A popup is override-redirect under X11, so the window manager neither places nor focuses it;
  // hence the explicit position, size and input focus.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_title(GTK_WINDOW(window), "LumoDesktop screenshot overlay");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_stick(GTK_WINDOW(window));
  gtk_window_move(GTK_WINDOW(window), static_cast<int>(std::lround(screen.x)),
                  static_cast<int>(std::lround(screen.y)));
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(std::lround(screen.width)),
                              static_cast<int>(std::lround(screen.height)));
  gtk_widget_set_size_request(window, static_cast<int>(std::lround(screen.width)),
                              static_cast<int>(std::lround(screen.height)));

  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(area, TRUE);
  // A drawing area receives no button or key events unless they are asked for. Motion is requested
  // only while button 1 is held.
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                  GDK_BUTTON1_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK |
                                  GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
  gtk_widget_add_events(window, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
  view->window = window;
  view->area = area;
  view->im = gtk_im_multicontext_new();
  g_signal_connect(view->im, "commit", G_CALLBACK(on_im_commit), view);
  g_signal_connect(view->im, "preedit-changed", G_CALLBACK(on_im_preedit_changed), view);
  g_signal_connect(view->im, "retrieve-surrounding", G_CALLBACK(on_im_retrieve_surrounding), view);
  g_signal_connect(area, "draw", G_CALLBACK(on_draw), view);
  g_signal_connect(area, "button-press-event", G_CALLBACK(on_button_press), view);
  g_signal_connect(area, "button-release-event", G_CALLBACK(on_button_release), view);
  g_signal_connect(area, "motion-notify-event", G_CALLBACK(on_motion), view);
  // Key events go to the toplevel first, so its handler sees them before any focused widget.
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), view);
  g_signal_connect(window, "key-release-event", G_CALLBACK(on_key), view);
  // Connected before the window is shown, or the realize signal would be missed.
  g_signal_connect(area, "realize", G_CALLBACK(on_realize), view);
  g_signal_connect(area, "destroy", G_CALLBACK(on_area_destroy), view);
  gtk_container_add(GTK_CONTAINER(window), area);
  return window;
}

}  // namespace

void show_overlay_windows(const std::vector<ScreenshotSessionDisplay>& displays,
                          std::vector<CairoSurface> captures, std::vector<CairoSurface> dimmed,
                          const NativeScreenshotOverlayLabels& labels, bool allow_send,
                          ResponseSender sender) {
  auto shared = std::make_shared<OverlayShared>(std::move(sender));
  auto call = std::make_shared<OverlayCall>();
  const std::vector<Screen> screens = overlay_screens();
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const Screen& screen = screens[i];
    const std::optional<std::size_t> match = match_display(displays, screen.number, i);
    if (!match)
      continue;
    const ScreenshotSessionDisplay& display = displays[*match];
    // Moving leaves this entry empty, so a second screen matching the same display makes its own
    // capture below.
    CairoSurface capture = *match < captures.size() ? std::move(captures[*match]) : nullptr;
    CairoSurface dimmed_capture = *match < dimmed.size() ? std::move(dimmed[*match]) : nullptr;
    if (!capture)  // a display two screens show, or one not made beforehand
      capture = capture_surface(display.image);
    auto* view = new OverlayView{
        initial_view_state(display, labels, allow_send, shared, screen.width, screen.height),
        std::move(capture),
        std::move(dimmed_capture),
        nullptr,
        nullptr,
        nullptr,
        call,
        false};
    GtkWidget* window = create_window(view, screen);
    call->views.push_back(view);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view->area);
    // Registered so that `finish` can close it, whichever view the answer comes from.
    shared->add_window(std::make_shared<GtkOverlayWindow>(window));
  }
  if (call->views.empty()) {
    finish(shared, {NativeScreenshotOverlayResponse::Cancelled{}});
    return;
  }
  // The newest view gets the keys until another is pressed in. The grab waits until all the
  // windows have been shown.
  set_key_view(*call, call->views.back());
  call->grab(call->views.back()->window);
}

}  // namespace lumo::screenshot_overlay
