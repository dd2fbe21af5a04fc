#include "native/window/main_window_request.h"

#include "logging/logging.h"
#include "native/window/main_window_size.h"
#include "native/window/window_diagnostics.h"
#include "native/window/window_lookup.h"

namespace lumo::native::window {

Result<void> ensure_main_window_size(AppPort& app, const EnsureMainWindowSizeRequest& request) {
  auto found = get_window(app, "main");
  if (!found)
    return fail(found.error());
  const Window& main = *found;
  const std::string& label = main.label();
  logging::info(
      kLogTarget, "{}",
      format_window_diagnostics_log("ensure_main_window_size_before", label, request.min_width,
                                    request.min_height, collect_window_size_snapshot(main)));
  logging::info(kLogTarget,
                "[window-resize] phase=ensure_main_window_size_request label={} min_width={} "
                "min_height={} target_width={} target_height={}",
                label, format_float(request.min_width), format_float(request.min_height),
                format_float(request.target_width), format_float(request.target_height));
  const LogicalSize applied =
      set_active_main_window_min_size(app.state(), request.min_width, request.min_height);
  logging::info(kLogTarget,
                "[window-min-size] phase=ensure_main_window_size_active_min label={} "
                "active_min_width={} active_min_height={}",
                label, format_float(applied.width), format_float(applied.height));
  if (auto done = main.set_min_size(applied); !done)
    return done;
  if (auto done = ensure_main_window_logical_size(main, applied.width, applied.height,
                                                  request.target_width, request.target_height);
      !done) {
    return done;
  }
  logging::info(
      kLogTarget, "{}",
      format_window_diagnostics_log("ensure_main_window_size_after", label, request.min_width,
                                    request.min_height, collect_window_size_snapshot(main)));
  return {};
}

}  // namespace lumo::native::window
