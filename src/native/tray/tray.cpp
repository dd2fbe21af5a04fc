#include "native/tray/tray.h"

#include "logging/logging.h"
#include "native/tray/tray_icon.h"
#include "native/window/window_visibility.h"

#include <mutex>

namespace lumo::native::tray {

Result<void> setup_tray(TrayHost& host, std::shared_ptr<TrayApp> app,
                        std::string_view build_environment) {
  logging::info(kLogTarget, "[tray] phase=setup_tray_start");
  TrayConfig config{
      .id = std::string(kTrayId),
      .menu = tray_menu_entries(build_environment),
      .tooltip = std::string(kTooltipBase),
      .menu_on_left_click = false,
      .icon = tray_icon_image(0, false),
      .on_menu_event = [app](std::string_view id) { handle_tray_menu_event(*app, id); },
      .on_activate = [app] { handle_tray_activate(*app); },
  };
  auto built = host.build_tray(std::move(config));
  if (!built)
    return fail(built.error());
  logging::info(kLogTarget, "[tray] phase=setup_tray_done");
  // The page may have reported its count before the tray was built: show that one now.
  TrayUnreadCountCell& cell = tray_unread_count_cell();
  std::uint32_t latest = 0;
  {
    std::lock_guard lock(cell.mutex);
    latest = cell.value;
  }
  if (*built == nullptr)
    return {};
  return update_tray_unread_count(built->get(), latest);
}

void handle_tray_menu_event(TrayApp& app, std::string_view id) {
  using Operation = Result<void> (*)(window::AppPort&);
  Operation operation = nullptr;
  if (id == kQuitItem) {
    app.exit(0);
    return;
  }
  if (id == kOpenDevtoolsItem) {
    app.open_main_devtools();
    return;
  }
  if (id == kShowMainItem) {
    app.spawn_window_task(window::show_main_window);
    return;
  }
  if (id == kHideToWidgetItem) {
    operation = window::hide_to_widget;
  } else if (id == kShowWidgetItem) {
    operation = window::show_widget_window;
  } else if (id == kHideWidgetItem) {
    operation = window::hide_widget_window;
  }
  if (operation != nullptr) {
    app.spawn_window_task(
        [operation](window::AppPort& windows, window::Done done) { done(operation(windows)); });
  }
}

void handle_tray_activate(TrayApp& app) {
  app.spawn_window_task(window::show_main_window);
}

TrayUnreadCountCell& tray_unread_count_cell() {
  static TrayUnreadCountCell cell;
  return cell;
}

Result<void> update_tray_unread_count(TrayBackend* tray, std::uint32_t count) {
  const std::uint32_t requested = count;
  TrayUnreadCountCell& cell = tray_unread_count_cell();
  std::uint32_t previous = 0;
  {
    std::lock_guard lock(cell.mutex);
    previous = cell.value;
    cell.value = count;
  }
  // One update at a time, each showing the latest count asked for: callers on two threads would
  // otherwise finish out of order and leave the older count in the tray. The lines name the
  // count this caller gave; the texts are the ones shown.
  static std::mutex applying;
  std::lock_guard apply(applying);
  {
    std::lock_guard lock(cell.mutex);
    count = cell.value;
  }
  const std::string tooltip = tray_tooltip(count);
  const std::string menu_text = unread_menu_text(count);
  const std::string status_title = format_status_item_title(count);
  const bool tray_found = tray != nullptr;
  const bool menu_found = tray_found && tray->has_menu_item(kUnreadCountItem);
  logging::info(kLogTarget,
                "[tray] phase=update_unread_count_start unread_count={} previous_unread_count={} "
                "tray_found={} menu_found={} tooltip={} menu_text={} status_title={}",
                requested, previous, tray_found, menu_found, tooltip, menu_text, status_title);

  if (tray_found) {
    if (auto done = tray->set_tooltip(tooltip); !done)
      return done;
    if (auto done = tray->set_badge_icon(badge_figure(count),
                                         [count] { return tray_icon_image(count, count > 0); });
        !done)
      return done;
    if (auto done = tray->set_title(status_title); !done)
      return done;
  }
  if (menu_found) {
    if (auto done = tray->set_menu_item_text(kUnreadCountItem, menu_text); !done)
      return done;
  }
  logging::info(kLogTarget,
                "[tray] phase=update_unread_count_done unread_count={} tooltip={} menu_text={} "
                "status_title={}",
                requested, tooltip, menu_text, status_title);
  return {};
}

}  // namespace lumo::native::tray
