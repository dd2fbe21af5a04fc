// Value forms of event records: kind, source and reconnect texts, and the disconnect reason.
#pragma once

#include <optional>
#include <string>

#include "media/media_types.h"

namespace lumo::call_core::bridge {

[[nodiscard]] std::string track_kind_text(media::TrackKind kind);
[[nodiscard]] std::string track_source_text(media::TrackSource source);
[[nodiscard]] std::string reconnect_mode_text(media::ReconnectMode mode);
// The five disconnect kinds by their protocol reason; any other kind by the words "duplicate"
// and then "removed" in the lower-cased description; otherwise no reason.
[[nodiscard]] std::optional<std::string> disconnect_reason(const media::ClientError& error);

}  // namespace lumo::call_core::bridge
