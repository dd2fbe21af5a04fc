// The settings commands: message notifications and their permission, global shortcuts, launch at
// login. Each finds its facility in the application's managed state (settings_facilities.h).
#pragma once

#include <vector>

#include "lib/commands/command.h"
#include "native/settings/message_notification.h"

namespace lumo::native::settings {

[[nodiscard]] std::vector<lib::Command> notification_commands();
[[nodiscard]] std::vector<lib::Command> shortcut_commands();
[[nodiscard]] std::vector<lib::Command> launch_at_login_commands();
// All of the above.
[[nodiscard]] std::vector<lib::Command> settings_commands();

// Shows the notification with the action "default" ("打開") and answers once the server has
// taken it; a later click runs emit_message_notification_click. A failure is logged and its
// text answered.
Result<void> show_clickable_message_notification(const framework::AppHandle& app,
                                                 const NormalizedMessageNotification& notification);

// With a room id: a task shows the main window, then emits "message-notification-click" to every
// window. Without one: nothing.
void emit_message_notification_click(const framework::AppHandle& app,
                                     const NormalizedMessageNotification& notification);

}  // namespace lumo::native::settings
