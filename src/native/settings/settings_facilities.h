// The three facilities behind the settings commands, each set up by its plugin and kept as the
// application's managed state: global shortcuts, launch at login, message notifications.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "lumo/framework/plugin.h"
#include "native/settings/shortcut_registration.h"
#include "platform/autostart/autostart_entry.h"
#include "platform/notifications/desktop_notifications.h"
#include "platform/shortcuts/global_shortcuts.h"

namespace lumo::native::settings {

// The installed desktop entry's name (frontend/shell/lumo-desktop.desktop): the notification
// server's application identity, and the autostart entry's file name.
inline constexpr std::string_view kDesktopEntryName = "lumo-desktop";

struct ShortcutFacility {
  // Null when the display offers no global shortcuts; `unavailable` says why.
  std::unique_ptr<platform::shortcuts::GlobalShortcuts> shortcuts;
  std::string unavailable;
  ShortcutSlots slots;
};

struct LaunchAtLoginFacility {
  platform::autostart::AutostartEntry entry;
  // Set when the executable's path is unknown.
  std::string unavailable;
};

struct NotificationFacility {
  std::shared_ptr<platform::notifications::DesktopNotifications> server;
};

// Global shortcuts, none registered yet (X11 key grabs, released when the application ends).
[[nodiscard]] std::unique_ptr<framework::Plugin> global_shortcut_plugin();
// Launch at login through the user's autostart entry, starting the executable with no arguments.
[[nodiscard]] std::unique_ptr<framework::Plugin> launch_at_login_plugin();
// Message notifications through the session's notification server.
[[nodiscard]] std::unique_ptr<framework::Plugin> notification_plugin();

}  // namespace lumo::native::settings
