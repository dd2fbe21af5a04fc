#include "lib/window_events.h"

#include "lib/app_lib.h"
#include "lib/main_window_actions.h"
#include "logging/logging.h"

namespace lumo::app_lib {
namespace {

using framework::WindowEventKind;

void start_hide_on_close_task(const framework::AppHandle& app) {
  app.spawn([app] {
    if (auto hidden = hide_main_window_on_close(app); hidden) {
      logging::info(kLogTarget, "[window-close] phase=preserve_widget_preference result=ok");
    } else {
      logging::error(kLogTarget, "[window-close] phase=preserve_widget_preference result=failed error={}",
                     hidden.error());
    }
  });
}

void handle_main_window_event(const framework::AppHandle& app, const framework::WindowEvent& event) {
  if (event.kind == WindowEventKind::CloseRequested) {
    logging::info(kLogTarget,
                  "[window-close] phase=close_requested label=main action=preserve_widget_preference");
    event.prevent_close();
    start_hide_on_close_task(app);
  }
}

}  // namespace

void start_show_main_task(const framework::AppHandle& app) {
  app.spawn([app] { (void)show_main_window(app); });
}

void handle_window_event(const framework::AppHandle& app, const framework::Window& window,
                         const framework::WindowEvent& event) {
  if (window.label() == "main") {
    handle_main_window_event(app, event);
  } else if (window.label() == "widget") {
    if (event.kind == WindowEventKind::Focused && !event.focused) {
      (void)app.emit("widget-context-menu-close", nullptr);
    }
  }
}

}  // namespace lumo::app_lib
