#include "native/window/unread_projection.h"

#include <mutex>
#include <optional>
#include <string>

#include "logging/logging.h"
#include "native/window/window_diagnostics.h"
#include "native/window/window_geometry.h"

namespace lumo::native::window {
namespace {

std::mutex& tray_mutex() {
  static std::mutex mutex;
  return mutex;
}
TrayUnreadUpdater& tray_updater() {
  static TrayUnreadUpdater updater;
  return updater;
}

}  // namespace

void set_tray_unread_updater(TrayUnreadUpdater updater) {
  std::lock_guard lock(tray_mutex());
  tray_updater() = std::move(updater);
}

Result<void> update_unread_count(AppPort& app, std::uint32_t count) {
  app.state().set_last_unread_count(count);
  logging::info(kLogTarget, "[window-unread] phase=update_unread_count remember_unread_count={}",
                count);
  return apply_unread_projection(app, count);
}

Result<void> reapply_last_unread_projection(AppPort& app, std::string_view reason) {
  const std::uint32_t count = app.state().last_unread_count();
  logging::info(kLogTarget, "[window-unread] phase={} reapply_unread_count={}", reason, count);
  return apply_unread_projection(app, count);
}

Result<void> apply_unread_projection(AppPort& app, std::uint32_t count) {
  // 1. The widget's own badge, only when the widget exists (it is not created for this).
  if (app.find_window("widget")) {
    if (auto sent = app.emit_to("widget", std::string(kUpdateUnreadCountEvent), count); !sent) {
      return sent;
    }
  }
  // 2-5. The launcher badge, through main or else the widget.
  const std::optional<std::string> label = badge_label(count);
  std::optional<std::string> target;
  if (app.find_window("main")) {
    target = "main";
  } else if (app.find_window("widget")) {
    target = "widget";
  }
  logging::info(kLogTarget,
                "[window-unread] phase=update_dock_badge unread_count={} badge_label={} "
                "target_window={}",
                count, label.value_or(""), target.value_or("none"));
  if (target) {
    // The launcher badge shows the count; it has no text label of its own, so "99+" is left
    // to the widget and the tray.
    const std::optional<std::uint32_t> badge =
        count == 0 ? std::nullopt : std::optional<std::uint32_t>(count);
    if (auto done = app.set_badge_count(*target, badge); !done)
      return done;
  }
  // 6. The tray.
  TrayUnreadUpdater updater;
  {
    std::lock_guard lock(tray_mutex());
    updater = tray_updater();
  }
  if (updater) {
    if (auto done = updater(count); !done)
      return done;
  }
  return {};
}

}  // namespace lumo::native::window
