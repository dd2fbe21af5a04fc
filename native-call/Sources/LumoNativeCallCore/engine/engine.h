// NativeCallCoreEngine: drives at most one media room and answers every command record.
// Everything here runs on the main thread; methods suspend while they wait for the media client.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "async/task.h"
#include "bridge/event_bridge.h"
#include "media/publication.h"
#include "media/room.h"
#include "media/track.h"
#include "protocol/command.h"
#include "protocol/response.h"

namespace lumo::call_core::engine {

// Methods suspend in the middle, so commands can interleave: a member read before a co_await may
// differ after it. That is why methods copy the shared pointers they still need into locals and
// test m_room after a wait rather than trust an earlier check.
class NativeCallCoreEngine {
 public:
  NativeCallCoreEngine();
  // The pointer is const once set, so this bridge stays for the engine's whole life. It must not
  // be null: event_bridge() dereferences it without a test.
  explicit NativeCallCoreEngine(std::shared_ptr<bridge::NativeCallCoreEventBridge> bridge);
  NativeCallCoreEngine(const NativeCallCoreEngine&) = delete;
  NativeCallCoreEngine& operator=(const NativeCallCoreEngine&) = delete;

  // Answers one command with the JSON text of its response; never fails.
  async::Task<std::string> handle(protocol::NativeCallCoreCommand command);

  // State, for diagnostics and tests.
  [[nodiscard]] bridge::NativeCallCoreEventBridge& event_bridge() { return *eventBridge; }
  [[nodiscard]] const std::shared_ptr<media::Room>& current_room() const { return m_room; }
  [[nodiscard]] const std::optional<std::string>& local_presentation_identity() const {
    return localPresentationIdentity;
  }
  [[nodiscard]] bool audio_device_module_configured() const { return audioDeviceModuleConfigured; }
  [[nodiscard]] const std::shared_ptr<media::LocalAudioTrack>& audio_track() const {
    return audioTrack;
  }
  [[nodiscard]] const std::shared_ptr<media::TrackPublication>& audio_publication() const {
    return audioPublication;
  }
  [[nodiscard]] const std::shared_ptr<media::LocalVideoTrack>& camera_track() const {
    return cameraTrack;
  }
  [[nodiscard]] const std::shared_ptr<media::TrackPublication>& camera_publication() const {
    return cameraPublication;
  }
  [[nodiscard]] const std::shared_ptr<media::TrackPublication>& screen_share_publication() const {
    return screenSharePublication;
  }

 private:
  using Status = std::expected<void, std::string>;

  // Takes a reference, and a coroutine stores only that reference, so the command must outlive the
  // returned task. The methods that take Params by value own their copy across suspensions.
  async::Task<protocol::MethodOutcome> dispatch(const protocol::NativeCallCoreCommand& command);
  protocol::MethodOutcome drain_events();

  async::Task<Status> join(protocol::Params params);
  async::Task<Status> leave();
  // The by-value pointer keeps the held room alive through the wait, whatever happens to m_room
  // meanwhile.
  async::Task<Status> disconnect_held_room(std::shared_ptr<media::Room> held);

  // Microphone (engine_microphone.cpp).
  async::Task<Status> setMicrophoneEnabled(protocol::Params params);
  async::Task<Status> setMicrophonePublished(bool enabled);
  async::Task<Status> unpublishMicrophone();

  // Camera (engine_camera.cpp).
  async::Task<Status> setCameraEnabled(protocol::Params params);
  // Succeeds for authorization status 3, or for status 0 once the user agrees. Statuses 1 and 2
  // fail without asking.
  async::Task<Status> ensureCameraPermissionGranted();
  async::Task<Status> unpublishCamera();
  // Tries localPresentationIdentity, then the room participant's identity, then falls back to
  // "local".
  [[nodiscard]] std::string local_identity() const;

  // Screen share (engine_screen_share.cpp).
  async::Task<protocol::MethodOutcome> listScreenShareSources();
  async::Task<Status> setScreenShareEnabled(protocol::Params params);
  // Three results: nullopt when no source has the id, an inner error when the listing itself
  // failed, an inner value on a match.
  async::Task<std::optional<media::ClientResult<media::CapturableSource>>> resolveScreenShareSource(
      std::string source_id);
  async::Task<Status> unpublishScreenShare();

  // Audio devices (engine_audio.cpp); plain calls.
  protocol::MethodOutcome listAudioDevices();
  Status setAudioInputDevice(const protocol::Params& params);
  Status setAudioOutputDevice(const protocol::Params& params);

  // The two steps join runs side by side.
  async::Task<Status> microphone_step(bool enabled);
  async::Task<Status> publishInitialCamera(bool enabled);

  std::shared_ptr<media::Room> m_room;
  std::optional<std::string> localPresentationIdentity;
  bool audioDeviceModuleConfigured = false;
  std::shared_ptr<media::LocalAudioTrack> audioTrack;
  // Once set, switching the microphone mutes or unmutes this publication instead of publishing
  // again.
  std::shared_ptr<media::TrackPublication> audioPublication;
  std::shared_ptr<media::LocalVideoTrack> cameraTrack;
  std::shared_ptr<media::TrackPublication> cameraPublication;
  // No screen share track is kept beside it; unpublishScreenShare() reaches the track through this
  // publication.
  std::shared_ptr<media::TrackPublication> screenSharePublication;
  const std::shared_ptr<bridge::NativeCallCoreEventBridge> eventBridge;
};

}  // namespace lumo::call_core::engine
