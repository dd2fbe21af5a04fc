// The local microphone: published the first time it is switched on, then only muted and
// unmuted; taken out of the room by leave.
#include "engine/client_calls.h"
#include "engine/engine.h"
#include "protocol/native_call_core_error.h"
#include "protocol/params.h"

namespace lumo::call_core::engine {
namespace {

using protocol::NativeCallCoreError;
using Status = std::expected<void, std::string>;

media::AudioCaptureOptions default_capture_options() {
  return {};
}

// Status carries plain text, so only the description of the client's error survives.
Status to_status(const media::ClientResult<void>& result) {
  if (!result) {
    return std::unexpected(result.error().description());
  }
  return {};
}

}  // namespace

async::Task<Status> NativeCallCoreEngine::setMicrophoneEnabled(protocol::Params params) {
  const auto enabled = protocol::read_flag(params, "enabled");
  if (!enabled) {
    co_return std::unexpected(NativeCallCoreError::invalid_params("enabled is required").text());
  }
  co_return co_await setMicrophonePublished(*enabled);
}

// The sequence true, false, true publishes, mutes, then unmutes the same publication. The steps
// depend on audioPublication, not on a remembered on/off flag.
async::Task<Status> NativeCallCoreEngine::setMicrophonePublished(bool enabled) {
  if (!m_room) {
    co_return std::unexpected(NativeCallCoreError::invalid_params("room is not connected").text());
  }
  const auto participant = m_room->local_participant();
  if (audioPublication) {
    // The client call takes "muted", the opposite of enabled: true here becomes false there.
    auto muting = set_publication_muted(participant, audioPublication, !enabled);
    co_return to_status(co_await muting);
  }
  // Nothing is published yet, so "off" already holds and no track is created.
  if (!enabled) {
    co_return Status{};
  }
  auto track = media::LocalAudioTrack::create_microphone_track(
      "microphone", default_capture_options(), /*reportStatistics=*/false);
  audioTrack = track;
  auto publishing = publish_audio(participant, track);
  const auto published = co_await publishing;
  // audioPublication stays empty on failure, so the next "true" creates a new track and publishes
  // again.
  if (!published) {
    co_return std::unexpected(published.error().description());
  }
  audioPublication = *published;
  co_return Status{};
}

async::Task<Status> NativeCallCoreEngine::unpublishMicrophone() {
  if (m_room && audioPublication) {
    const auto participant = m_room->local_participant();
    // The local copy keeps the publication alive during the wait, even if the member changes.
    const auto publication = audioPublication;
    // An error of the client is dropped: leave never fails.
    auto unpublishing = unpublish(participant, publication);
    (void)co_await unpublishing;
  }
  // Also reached without a room or publication, so the next switch-on starts with a fresh track.
  audioPublication.reset();
  audioTrack.reset();
  co_return Status{};
}

}  // namespace lumo::call_core::engine
