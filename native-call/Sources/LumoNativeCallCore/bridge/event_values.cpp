/*
 * Maps media enums and client errors to the fixed texts that event records carry. Values without a
 * text of their own fall back to "unknown", ".full" or no reason.
 */
#include "bridge/event_values.h"

#include <glib.h>

namespace lumo::call_core::bridge {
namespace {

std::string unicode_lower(const std::string& text) {
  // GLib returns a newly allocated string, so it is copied and then released with g_free, which
  // accepts null. Lowering by Unicode rules rather than byte by byte keeps non-ASCII descriptions
  // intact.
  gchar* lowered = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string result = lowered != nullptr ? lowered : text;
  g_free(lowered);
  return result;
}

}  // namespace

std::string track_kind_text(media::TrackKind kind) {
  switch (kind) {
    case media::TrackKind::audio:
      return "audio";
    case media::TrackKind::video:
      return "video";
    default:
      return "unknown";
  }
}

std::string track_source_text(media::TrackSource source) {
  switch (source) {
    case media::TrackSource::camera:
      return "camera";
    case media::TrackSource::microphone:
      return "microphone";
    case media::TrackSource::screenShareVideo:
    // Screen video and screen audio share one text, so the source alone does not tell them apart;
    // the track kind does.
    case media::TrackSource::screenShareAudio:
      return "screen_share";
    default:
      return "unknown";
  }
}

std::string reconnect_mode_text(media::ReconnectMode mode) {
  return mode == media::ReconnectMode::quick ? ".quick" : ".full";
}

std::optional<std::string> disconnect_reason(const media::ClientError& error) {
  switch (error.kind) {
    case media::ErrorKind::cancelled:
      return "client_initiated";
    case media::ErrorKind::duplicateIdentity:
      return "duplicate_identity";
    case media::ErrorKind::serverShutdown:
      return "server_shutdown";
    case media::ErrorKind::participantRemoved:
      return "participant_removed";
    case media::ErrorKind::roomDeleted:
      return "room_deleted";
    default:
      break;
  }
  // Reached only when the kind has no reason of its own. A description "Participant Removed"
  // becomes "participant removed" and gives "participant_removed"; one with both words gives
  // "duplicate_identity", because that test comes first.
  const auto lowered = unicode_lower(error.description());
  if (lowered.find("duplicate") != std::string::npos) {
    return "duplicate_identity";
  }
  if (lowered.find("removed") != std::string::npos) {
    return "participant_removed";
  }
  return std::nullopt;
}

}  // namespace lumo::call_core::bridge
