// Screen share: the capturable displays and windows with previews, and one shared source at a
// time, published as a "screen_share" track.
#include "diagnostics/log.h"
#include "engine/client_calls.h"
#include "engine/engine.h"
#include "protocol/native_call_core_error.h"
#include "protocol/params.h"
#include "protocol/records.h"

namespace lumo::call_core::engine {
namespace {

using Status = std::expected<void, std::string>;

// The prefix keeps a display and a window with the same number apart: 7 gives "display-7" or
// "window-7". Listing and resolving must both use this function, or ids handed to the client would
// no longer match.
std::string source_id(const media::CapturableSource& source) {
  return (source.kind == media::CapturableSourceKind::display ? "display-" : "window-") +
         std::to_string(source.id);
}

// A display of 2560 by 1440 gets the detail "2560 x 1440"; a window gets its title there, and a
// fixed name when the owner's name is missing.
protocol::NativeCallCoreScreenShareSourcePayload source_record(const media::ListedSource& listed) {
  const auto& source = listed.source;
  protocol::NativeCallCoreScreenShareSourcePayload record;
  record.id = source_id(source);
  if (source.kind == media::CapturableSourceKind::display) {
    record.kind = "display";
    record.name = "桌面";
    record.detail = std::to_string(source.width) + " x " + std::to_string(source.height);
  } else {
    record.kind = "window";
    record.name = source.ownerName.value_or("應用程式");
    record.detail = source.title;
  }
  record.previewUrl = listed.previewUrl;
  return record;
}

// Asks for 1920 by 1080 at 30 frames per second, where the camera asks for 1280 by 720 at the same
// rate.
media::ScreenShareCaptureOptions screen_share_capture_options() {
  media::ScreenShareCaptureOptions options;
  options.dimensions = {1920, 1080};
  options.fps = 30;
  options.showCursor = true;
  options.appAudio = true;
  options.useBroadcastExtension = false;
  options.includeCurrentApplication = false;
  options.excludedWindowNumbers = {};
  return options;
}

media::VideoPublishOptions screen_share_publish_options() {
  media::VideoPublishOptions options;
  options.simulcast = true;
  options.preferredCodec = "h264";
  return options;
}

}  // namespace

async::Task<protocol::MethodOutcome> NativeCallCoreEngine::listScreenShareSources() {
  auto listing = list_sources_with_previews();
  const auto listed = co_await listing;
  if (!listed) {
    co_return std::unexpected(listed.error().description());
  }
  // Starts as an explicit array, so that an empty listing is encoded as [] and not as null.
  auto records = nlohmann::ordered_json::array();
  for (const auto& source : *listed) {
    records.push_back(source_record(source));
  }
  co_return records;
}

// Lists the sources afresh, without previews, instead of remembering the last listing. A window
// closed since the client saw it therefore gives nullopt rather than a stale source.
async::Task<std::optional<media::ClientResult<media::CapturableSource>>>
NativeCallCoreEngine::resolveScreenShareSource(std::string wanted_id) {
  auto listing = list_sources();
  const auto listed = co_await listing;
  if (!listed) {
    co_return media::ClientResult<media::CapturableSource>(std::unexpected(listed.error()));
  }
  for (const auto& source : *listed) {
    if (source_id(source) == wanted_id) {
      co_return media::ClientResult<media::CapturableSource>(source);
    }
  }
  co_return std::nullopt;
}

// Checks the request and resolves the source before touching the running share, so a missing or
// unknown sourceId leaves that share as it was. Only then is the old share withdrawn and the new
// one published.
async::Task<Status> NativeCallCoreEngine::setScreenShareEnabled(protocol::Params params) {
  const auto enabled = protocol::read_flag(params, "enabled");
  if (!enabled) {
    co_return protocol::invalid_params_failure("enabled is required");
  }
  // Comes before the "off" branch, so switching off without a room is an error here, while the
  // camera accepts it.
  if (!m_room) {
    co_return protocol::invalid_params_failure("room is not connected");
  }
  if (!*enabled) {
    co_return co_await unpublishScreenShare();
  }
  const auto source_id = protocol::read_text(params, "sourceId");
  if (!source_id || source_id->empty()) {
    co_return protocol::invalid_params_failure("screen share source is required");
  }
  const auto resolved = co_await resolveScreenShareSource(*source_id);
  // This tests the outer optional: the listing worked but had no such id. The next test looks at
  // the inner result, where the listing itself failed.
  if (!resolved) {
    co_return protocol::invalid_params_failure("screen share source not found");
  }
  if (!*resolved) {
    co_return std::unexpected(resolved->error().description());
  }
  (void)co_await unpublishScreenShare();
  // Other commands can run during the two waits above, so the first room check no longer proves
  // anything.
  if (!m_room) {
    co_return protocol::invalid_params_failure("room is not connected");
  }
  // The double dereference goes through the optional and then the client result; both were tested
  // above.
  auto track = media::LocalVideoTrack::create_screen_share_track(
      **resolved, "screen_share", screen_share_capture_options(), /*reportStatistics=*/false);
  auto publishing =
      publish_video(m_room->local_participant(), track, screen_share_publish_options());
  const auto published = co_await publishing;
  // The former share has already ended, so a failed publish does not bring it back.
  if (!published) {
    diagnostics::log_warn("[NativeCallCore] phase=screen_share event=publish_failed error=" +
                          published.error().description());
    co_return std::unexpected(published.error().description());
  }
  screenSharePublication = *published;
  diagnostics::log_info("[NativeCallCore] phase=screen_share event=published sid=" +
                        screenSharePublication->sid() + " source=" + *source_id);
  co_return Status{};
}

// Ends the share in the room first and then stops the track, whether or not the client reported an
// error. Returns success in every case, including when nothing is shared.
async::Task<Status> NativeCallCoreEngine::unpublishScreenShare() {
  if (m_room && screenSharePublication) {
    const auto participant = m_room->local_participant();
    const auto publication = screenSharePublication;
    auto unpublishing = unpublish(participant, publication);
    (void)co_await unpublishing;  // a failure is dropped: the share ends all the same
    // The publication may hold no track, in which case there is nothing to stop.
    if (const auto track = publication->track()) {
      track->stop();
    }
  }
  screenSharePublication.reset();
  co_return Status{};
}

}  // namespace lumo::call_core::engine
