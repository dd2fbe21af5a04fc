#include <memory>
#include <utility>

#include "app_icon/app_icon.h"
#include "logging/logging.h"
#include "native/settings/settings_commands.h"
#include "native/settings/settings_facilities.h"
#include "native/window/framework_window_port.h"

namespace lumo::native::settings {
namespace {

constexpr std::string_view kOpenActionLabel = "打開";
constexpr std::string_view kPermissionGranted = "granted";

std::string_view text_or_empty(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view();
}

}  // namespace

void emit_message_notification_click(const framework::AppHandle& app,
                                     const NormalizedMessageNotification& notification) {
  auto payload = message_notification_click_payload(notification);
  if (!payload)
    return;
  app.spawn([app, notification, payload = std::move(*payload)] {
    // The front end gets the event in a visible main window; a failure to show it is not ours
    // to report.
    window::show_main_window(app, [app, notification, payload](Result<void>) {
      if (auto emitted = app.emit("message-notification-click", payload); !emitted) {
        logging::warn(kLogTarget,
                      "[message-notification] phase=emit_click_failed room_id={} message_id={} "
                      "error={}",
                      text_or_empty(notification.room_id), text_or_empty(notification.message_id),
                      emitted.error());
      }
    });
  });
}

Result<void> show_clickable_message_notification(
    const framework::AppHandle& app, const NormalizedMessageNotification& notification) {
  const auto facility = app.state<NotificationFacility>();
  if (!facility || !facility->server)
    return fail(std::string("the notification facility is not set up"));

  platform::notifications::Notification shown;
  shown.app_name = app.product_name();
  shown.app_icon = app_icon::icon_name();
  shown.summary = notification.title;
  shown.body = notification.body;
  shown.actions = {{"default", std::string(kOpenActionLabel)}};
  shown.desktop_entry = std::string(kDesktopEntryName);

  // The handler outlives any one call; it must not keep the application alive.
  auto on_action = [weak = app.downgrade(), notification](const std::string& action) {
    if (action != "default" && action != "clicked")
      return;
    if (auto alive = weak.upgrade())
      emit_message_notification_click(*alive, notification);
  };
  if (auto id = facility->server->show(shown, std::move(on_action)); !id) {
    logging::error(
        kLogTarget, "[message-notification] phase=show_failed room_id={} message_id={} error={}",
        text_or_empty(notification.room_id), text_or_empty(notification.message_id), id.error());
    return fail(std::move(id.error()));
  }
  return {};
}

namespace {

struct NotificationArgs {
  MessageNotificationPayload payload;
  static constexpr auto fields() {
    return std::tuple{record::field("payload", &NotificationArgs::payload)};
  }
};

}  // namespace

std::vector<lib::Command> notification_commands() {
  auto granted = [](lib::NoArgs, const lib::CommandContext&) -> lib::CommandResult {
    return lib::Json(std::string(kPermissionGranted));
  };
  return {
      lib::command<NotificationArgs>(
          "show_message_notification", lib::CommandMode::Async,
          [](const NotificationArgs& args,
             const lib::CommandContext& context) -> lib::CommandResult {
            const auto notification = normalize_message_notification(args.payload);
            if (auto shown = show_clickable_message_notification(context.app, notification); !shown)
              return fail(lib::CommandError(std::move(shown.error())));
            return lib::Json(nullptr);
          })
          .answers(lib::answer::nothing()),
      lib::command<lib::NoArgs>("get_notification_permission_state", lib::CommandMode::Async,
                                granted)
          .answers(lib::answer::text()),
      lib::command<lib::NoArgs>("request_notification_permission", lib::CommandMode::Async, granted)
          .answers(lib::answer::text()),
  };
}

}  // namespace lumo::native::settings
