/*
 * Turns window events into tasks handed to the framework, so the event handler does not wait for
 * the window work. Events of "main" are logged and may start a fit, a repair, a hide or a widget
 * check, while for "widget" just the loss of focus counts. Tasks capture the application handle by
 * value because they can run after the handler has returned.
 */
#include "lib/window_events.h"

#include "lib/app_lib.h"
#include "logging/logging.h"
#include "native/window/framework_window_port.h"

namespace lumo::app_lib {
namespace {

using framework::WindowEventKind;

// The close request has already been prevented when this runs, so a failed hide is only logged.
void start_hide_on_close_task(const framework::AppHandle& app) {
  app.spawn([app] {
    if (auto hidden = native::window::hide_main_window_respecting_widget_preference(app); hidden) {
      logging::info(kLogTarget, "[window-close] phase=preserve_widget_preference result=ok");
    } else {
      logging::error(kLogTarget,
                     "[window-close] phase=preserve_widget_preference result=failed error={}",
                     hidden.error());
    }
  });
}

void start_work_area_fit_task(const framework::AppHandle& app) {
  app.spawn([app] { native::window::fit_main_window_to_work_area(app); });
}

void start_restore_repair_task(const framework::AppHandle& app) {
  app.spawn([app] {
    // The widget check sits in the repair's completion callback, so that it judges the window
    // after the repair and not during it. The callback ignores the repair's result and checks
    // either way.
    native::window::repair_main_window_after_restore(app, [app](Result<void>) {
      (void)native::window::sync_widget_visibility_for_main_window_state(app);
    });
  });
}

void handle_main_window_event(const framework::AppHandle& app, const framework::Window& window,
                              const framework::WindowEvent& event) {
  using native::window::log_window_diagnostics;
  using native::window::log_window_state;
  switch (event.kind) {
    case WindowEventKind::Resized:
      log_window_state("main_window_event_resized", window);
      log_window_diagnostics("main_window_resized", window);
      start_widget_visibility_sync_task(app, 0);
      start_work_area_fit_task(app);
      break;
    case WindowEventKind::Moved:
      log_window_state("main_window_event_moved", window);
      break;
    case WindowEventKind::CloseRequested:
      log_window_state("main_window_event_close_requested", window);
      log_window_diagnostics("main_window_close_requested", window);
      logging::info(
          kLogTarget,
          "[window-close] phase=close_requested label=main action=preserve_widget_preference");
      // The close must be prevented here, before the handler returns: the task below gets the
      // application handle but not the event.
      event.prevent_close();
      start_hide_on_close_task(app);
      break;
    case WindowEventKind::Focused:
      // Gaining focus repairs first and checks the widget afterwards; losing it needs no repair,
      // just the delayed check.
      if (event.focused) {
        log_window_state("main_window_event_focused_true", window);
        start_restore_repair_task(app);
      } else {
        log_window_state("main_window_event_focused_false", window);
        schedule_widget_visibility_sync(app);
      }
      break;
    case WindowEventKind::ScaleFactorChanged:
      log_window_state("main_window_event_scale_factor_changed", window);
      start_work_area_fit_task(app);
      break;
    case WindowEventKind::Destroyed:
      break;
  }
}

}  // namespace

void start_widget_visibility_sync_task(const framework::AppHandle& app, std::uint64_t delay_ms) {
  // A timer, not a sleeping worker: the check runs once the focus change has settled.
  app.spawn_after(
      delay_ms, [app] { (void)native::window::sync_widget_visibility_for_main_window_state(app); });
}

void schedule_widget_visibility_sync(const framework::AppHandle& app) {
  start_widget_visibility_sync_task(app, 160);
}

void start_show_main_task(const framework::AppHandle& app) {
  // The result is dropped, so callers do not learn whether the window was shown.
  app.spawn([app] { native::window::show_main_window(app); });
}

void handle_window_event(const framework::AppHandle& app, const framework::Window& window,
                         const framework::WindowEvent& event) {
  if (window.label() == "main") {
    handle_main_window_event(app, window, event);
  } else if (window.label() == "widget") {
    // The kind is tested first because `focused` matters for focus events only; gaining focus
    // emits nothing.
    if (event.kind == WindowEventKind::Focused && !event.focused) {
      (void)app.emit("widget-context-menu-close", nullptr);
    }
  }
}

}  // namespace lumo::app_lib
