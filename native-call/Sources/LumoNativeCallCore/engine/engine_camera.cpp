// The local camera: permission first, then a published camera track handed to the
// presentation host, resumed by unmuting, and taken out of the room by "false" and leave.
#include "diagnostics/log.h"
#include "engine/client_calls.h"
#include "engine/engine.h"
#include "media/camera_capture.h"
#include "protocol/native_call_core_error.h"
#include "protocol/params.h"

namespace lumo::call_core::engine {
namespace {

using Status = std::expected<void, std::string>;

media::CameraCaptureOptions camera_capture_options() {
  media::CameraCaptureOptions options;  // no device, type, position or format
  options.dimensions = {1280, 720};
  options.fps = 30;
  return options;
}

media::VideoPublishOptions camera_publish_options() {
  media::VideoPublishOptions options;
  options.simulcast = true;  // empty layer lists, no codec, automatic degradation
  return options;
}

}  // namespace

std::string NativeCallCoreEngine::local_identity() const {
  if (localPresentationIdentity) {
    return *localPresentationIdentity;
  }
  if (m_room) {
    if (auto identity = m_room->local_participant()->identity()) {
      return *identity;
    }
  }
  return "local";
}

async::Task<Status> NativeCallCoreEngine::setCameraEnabled(protocol::Params params) {
  const auto enabled = protocol::read_flag(params, "enabled");
  if (!enabled) {
    co_return protocol::invalid_params_failure("enabled is required");
  }
  if (!*enabled) {
    co_return co_await unpublishCamera();
  }
  if (auto permitted = co_await ensureCameraPermissionGranted(); !permitted) {
    co_return permitted;
  }
  // Read after the permission wait.
  if (!m_room) {
    co_return protocol::invalid_params_failure("room is not connected");
  }
  const auto participant = m_room->local_participant();
  if (cameraPublication) {
    auto unmuting = set_publication_muted(participant, cameraPublication, false);
    const auto unmuted = co_await unmuting;
    if (!unmuted) {
      co_return std::unexpected(unmuted.error().description());
    }
    co_return Status{};
  }
  auto track = media::LocalVideoTrack::create_camera_track(camera_capture_options(),
                                                           /*reportStatistics=*/false);
  auto publishing = publish_video(participant, track, camera_publish_options());
  const auto published = co_await publishing;
  if (!published) {
    diagnostics::log_warn("[NativeCallCore] phase=camera event=publish_failed error=" +
                          published.error().description());
    co_return std::unexpected(published.error().description());
  }
  cameraTrack = track;
  cameraPublication = *published;
  diagnostics::log_info("[NativeCallCore] phase=camera event=published sid=" +
                        cameraPublication->sid() + " " + track->capture_description());
  eventBridge->enqueuePresentationTrack(cameraPublication->sid(), local_identity(),
                                        participant->name(), "camera", track);
  co_return Status{};
}

async::Task<Status> NativeCallCoreEngine::ensureCameraPermissionGranted() {
  const int status = media::CameraPermission::shared().authorization_status();
  switch (status) {
    case 3:
      co_return Status{};
    case 1:
    case 2:
      co_return protocol::invalid_params_failure("camera permission denied");
    case 0: {
      auto asking = request_camera_access();
      if (co_await asking) {
        co_return Status{};
      }
      co_return protocol::invalid_params_failure("camera permission denied");
    }
    default:
      co_return protocol::invalid_params_failure("camera permission unavailable");
  }
}

async::Task<Status> NativeCallCoreEngine::unpublishCamera() {
  if (m_room && cameraPublication) {
    const auto participant = m_room->local_participant();
    const auto publication = cameraPublication;
    auto unpublishing = unpublish(participant, publication);
    (void)co_await unpublishing;  // a failure is dropped: the camera is off all the same
    cameraPublication.reset();
    if (cameraTrack) {
      cameraTrack->stop();  // the capture ends even when the server did not answer
    }
    cameraTrack.reset();
    auto& host = eventBridge->host();
    host.removeTracks(local_identity(), std::string("camera"));
    // An entry the room re-upserted under the client's own identity goes as well.
    host.removeTrack(publication->sid());
    co_return Status{};
  }
  cameraPublication.reset();
  cameraTrack.reset();
  co_return Status{};
}

}  // namespace lumo::call_core::engine
