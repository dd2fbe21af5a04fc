/*
 * Cleans the texts and ids of a message notification and builds the JSON a click on it reports.
 */
#include "native/settings/message_notification.h"

#include "lumo/text.h"

namespace lumo::native::settings {
namespace {

// "  Hi " gives "Hi" and "   " gives the fallback, which is itself not trimmed.
std::string trimmed_or(std::string_view text, std::string_view fallback) {
  const std::string_view trimmed = text::trim_unicode(text);
  return std::string(trimmed.empty() ? fallback : trimmed);
}

}  // namespace

std::optional<std::string> normalize_optional_id(const std::optional<std::string>& value) {
  if (!value)
    return std::nullopt;
  const std::string_view trimmed = text::trim_unicode(*value);
  if (trimmed.empty())
    return std::nullopt;
  return std::string(trimmed);
}

NormalizedMessageNotification normalize_message_notification(
    const MessageNotificationPayload& payload) {
  // The values are matched by position, so they must follow the struct's declaration order;
  // swapped texts would still compile.
  return {trimmed_or(payload.title, kDefaultNotificationTitle),
          trimmed_or(payload.body, kDefaultNotificationBody),
          normalize_optional_id(payload.room_id), normalize_optional_id(payload.message_id)};
}

std::optional<lumo::Json> message_notification_click_payload(
    const NormalizedMessageNotification& notification) {
  // Normalized again, so a record filled in elsewhere is held to the same rule: room " r1 " with
  // message " " gives {"roomId":"r1"}.
  const auto room_id = normalize_optional_id(notification.room_id);
  if (!room_id)
    return std::nullopt;
  lumo::Json payload;
  payload["roomId"] = *room_id;
  if (const auto message_id = normalize_optional_id(notification.message_id))
    payload["messageId"] = *message_id;
  return payload;
}

}  // namespace lumo::native::settings
