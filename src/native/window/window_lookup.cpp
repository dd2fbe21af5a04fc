/*
 * Hands back the window with a label: an existing one is returned as it stands, while a missing
 * one is built, set up for its label and then looked up a second time.
 */
#include "native/window/window_lookup.h"

#include <fmt/format.h>

#include "logging/logging.h"
#include "native/window/main_window_size.h"
#include "native/window/window_diagnostics.h"

namespace lumo::native::window {

Result<Window> get_window(AppPort& app, const std::string& label) {
  if (app.find_window(label)) {
    logging::info(kLogTarget, "[window-min-size] phase=ensure_window label={} already_exists=true",
                  label);
  } else {
    logging::info(kLogTarget, "[window-min-size] phase=ensure_window label={} already_exists=false",
                  label);
    // The widget is the one window built here with `accept_first_mouse` true.
    const bool is_widget = label == "widget";
    if (auto built = app.build_window_from_config(label, is_widget); !built) {
      if (built.error().kind == BuildWindowError::Kind::ConfigNotFound) {
        return fail(fmt::format("window config not found: {}", label));
      }
      return fail(std::move(built.error().message));
    }
    auto created = app.find_window(label);
    if (!created)
      return fail(fmt::format("window not found after build: {}", label));
    // This setup runs just on the call that built the window; later calls that find the window
    // take the branch above and change nothing.
    if (label == "main") {
      log_window_diagnostics("after_build_main_window", *created);
      if (auto done = apply_main_window_min_size(*created); !done)
        return fail(done.error());
      // The show that follows does not wait for the window manager to carry this fit out.
      fit_main_window_to_work_area(*created, [](Result<bool>) {});
    } else if (is_widget) {
      // A new widget: no move of the old one is on its way.
      app.state().set_last_widget_request(std::nullopt);
      (void)created->set_focus();
    }
  }
  // Both branches end here, so the window returned is one the application still lists after any
  // build and setup.
  auto window = app.find_window(label);
  if (!window)
    return fail(fmt::format("window not found: {}", label));
  return *window;
}

}  // namespace lumo::native::window
