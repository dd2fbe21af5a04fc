// The records of message notifications: what the front end sends, what is shown, and what a
// click reports back ("message-notification-click").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include "lumo/json.h"

#include "lumo/record/reader.h"

namespace lumo::native::settings {

inline constexpr std::string_view kLogTarget = "app_lib::native::settings";

inline constexpr std::string_view kDefaultNotificationTitle = "LumoDesktop";
inline constexpr std::string_view kDefaultNotificationBody = "你有一則新消息";

// The argument "payload" of `show_message_notification`.
struct MessageNotificationPayload {
  std::string title;
  std::string body;
  std::optional<std::string> room_id;     // "roomId": absent or null is none
  std::optional<std::string> message_id;  // "messageId": absent or null is none
};

struct NormalizedMessageNotification {
  std::string title;                      // never empty
  std::string body;                       // never empty
  std::optional<std::string> room_id;     // never empty when present
  std::optional<std::string> message_id;  // never empty when present
  bool operator==(const NormalizedMessageNotification&) const = default;
};

// The text without Unicode white space around it; none when nothing is left.
[[nodiscard]] std::optional<std::string> normalize_optional_id(
    const std::optional<std::string>& value);

// Title and body trimmed (the defaults when nothing is left), ids through normalize_optional_id.
[[nodiscard]] NormalizedMessageNotification normalize_message_notification(
    const MessageNotificationPayload& payload);

// {"roomId"[, "messageId"]}, or none when the notification names no room.
[[nodiscard]] std::optional<lumo::Json> message_notification_click_payload(
    const NormalizedMessageNotification& notification);

}  // namespace lumo::native::settings

namespace lumo::record {

// Read from {"title", "body", "roomId", "messageId"} (other keys ignored) or from an array of the
// four values in that order.
template <>
struct Traits<native::settings::MessageNotificationPayload> {
  static std::string expected() { return "struct MessageNotificationPayload"; }
  static Result<native::settings::MessageNotificationPayload> read(const Json& value) {
    RecordReader reader(value, "MessageNotificationPayload",
                        {"title", "body", "roomId", "messageId"});
    native::settings::MessageNotificationPayload payload;
    payload.title = reader.field<std::string>("title");
    payload.body = reader.field<std::string>("body");
    payload.room_id = reader.field<std::optional<std::string>>("roomId");
    payload.message_id = reader.field<std::optional<std::string>>("messageId");
    if (auto done = reader.finish(); !done)
      return fail(std::move(done.error()));
    return payload;
  }
};

}  // namespace lumo::record
