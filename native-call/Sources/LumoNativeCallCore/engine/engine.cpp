#include "engine/engine.h"

#include <array>
#include <string_view>

#include "diagnostics/log.h"
#include "engine/client_calls.h"
#include "engine/respond.h"
#include "media/audio_engine.h"
#include "protocol/native_call_core_error.h"
#include "protocol/params.h"

namespace lumo::call_core::engine {
namespace {

using protocol::MethodOutcome;
using protocol::NativeCallCoreError;

MethodOutcome to_outcome(const std::expected<void, std::string>& status) {
  if (!status) {
    return std::unexpected(status.error());
  }
  return protocol::empty_result();
}

std::unexpected<std::string> fail(const NativeCallCoreError& error) {
  return std::unexpected(error.text());
}

std::unexpected<std::string> fail(const media::ClientError& error) {
  return std::unexpected(error.description());
}

// Methods of the table that this build cannot carry out yet. They answer with the library's
// own "unavailable" text, never with a success.
constexpr std::array<std::string_view, 8> kUnavailableMethods = {
    "setCameraEnabled",          "setScreenShareEnabled", "listScreenShareSources",
    "setPresentationStageFrame", "setCameraStageFrames",  "listAudioDevices",
    "setAudioInputDevice",       "setAudioOutputDevice",
};

}  // namespace

NativeCallCoreEngine::NativeCallCoreEngine()
    : NativeCallCoreEngine(std::make_shared<bridge::NativeCallCoreEventBridge>()) {}

NativeCallCoreEngine::NativeCallCoreEngine(
    std::shared_ptr<bridge::NativeCallCoreEventBridge> bridge)
    : eventBridge(std::move(bridge)) {}

async::Task<std::string> NativeCallCoreEngine::handle(protocol::NativeCallCoreCommand command) {
  co_return co_await respond(command.id, dispatch(command));
}

async::Task<MethodOutcome> NativeCallCoreEngine::dispatch(
    const protocol::NativeCallCoreCommand& command) {
  const auto& method = command.method;
  if (method == "join") {
    co_return to_outcome(co_await join(command.params));
  }
  if (method == "leave") {
    co_return to_outcome(co_await leave());
  }
  if (method == "setMicrophoneEnabled") {
    co_return to_outcome(co_await setMicrophoneEnabled(command.params));
  }
  if (method == "drainEvents") {
    co_return drainEvents();
  }
  for (const auto unavailable : kUnavailableMethods) {
    if (method == unavailable) {
      co_return fail(NativeCallCoreError::method_unavailable(method));
    }
  }
  co_return fail(NativeCallCoreError::unknown_method(method));
}

MethodOutcome NativeCallCoreEngine::drainEvents() {
  auto events = eventBridge->take_events();
  auto list = nlohmann::json::array();
  for (const auto& event : events) {
    list.push_back(event);
  }
  return list;
}

async::Task<NativeCallCoreEngine::Status> NativeCallCoreEngine::join(protocol::Params params) {
  const auto url = protocol::read_text(params, "livekitUrl");
  const auto token = protocol::read_text(params, "token");
  if (!url || !token) {
    co_return fail(NativeCallCoreError::invalid_params("livekitUrl/token is required"));
  }
  // The front end always leaves before it joins again; a room still held is left here, so no
  // microphone of the old room stays live behind the new call.
  if (room) {
    diagnostics::log_info("[NativeCallCore] phase=join event=leave_previous_room");
    (void)co_await leave();
  }
  if (!audioDeviceModuleConfigured) {
    const auto selected = media::AudioEngine::shared().select_audio_device_module(
        media::AudioDeviceModuleKind::platformDefault);
    if (!selected) {
      diagnostics::log_warn("[NativeCallCore] phase=join event=audio_device_module_refused");
      co_return fail(selected.error());
    }
    audioDeviceModuleConfigured = true;
  }

  auto newRoom = media::Room::create(eventBridge);
  eventBridge->set_active_room(newRoom.get());
  eventBridge->reset_speakers();
  diagnostics::log_info("[NativeCallCore] phase=join event=connecting url=" + *url);
  auto connecting = connect_room(newRoom, *url, *token);
  const auto connected = co_await connecting;
  if (!connected) {
    eventBridge->set_active_room(nullptr);
    diagnostics::log_warn("[NativeCallCore] phase=join event=connect_failed error=" +
                          connected.error().description());
    co_return fail(connected.error());
  }
  room = newRoom;

  if (const auto identity = protocol::read_text(params, "participantIdentity")) {
    localPresentationIdentity = *identity;
  } else {
    localPresentationIdentity = room->local_participant()->identity();
  }

  eventBridge->emitExistingParticipants(*room);
  eventBridge->emitExistingMediaStates(*room);
  eventBridge->emitExistingVideoTracks(*room);

  auto microphone = async::Spawned<Status>::start(
      microphoneStep(protocol::read_optional_flag(params, "microphoneEnabled")));
  auto camera = async::Spawned<Status>::start(
      publishInitialCamera(protocol::read_optional_flag(params, "cameraEnabled")));

  Status outcome = co_await microphone;
  if (!outcome) {
    (void)co_await camera;  // its outcome is dropped: the microphone's error wins
  } else {
    outcome = co_await camera;
  }
  if (!outcome) {
    // A failed join leaves no room and no live microphone behind it.
    diagnostics::log_warn("[NativeCallCore] phase=join event=media_step_failed error=" +
                          outcome.error());
    (void)co_await leave();
    co_return outcome;
  }
  diagnostics::log_info("[NativeCallCore] phase=join event=joined");
  co_return Status{};
}

async::Task<NativeCallCoreEngine::Status> NativeCallCoreEngine::microphoneStep(bool enabled) {
  if (!enabled) {
    co_return Status{};
  }
  co_return co_await setMicrophonePublished(true);
}

async::Task<NativeCallCoreEngine::Status> NativeCallCoreEngine::publishInitialCamera(bool enabled) {
  if (!enabled) {
    co_return Status{};
  }
  co_return fail(NativeCallCoreError::method_unavailable("setCameraEnabled"));
}

async::Task<NativeCallCoreEngine::Status> NativeCallCoreEngine::disconnectRoom(
    std::shared_ptr<media::Room> held) {
  auto disconnecting = disconnect_room(std::move(held));
  (void)co_await disconnecting;
  co_return Status{};
}

async::Task<NativeCallCoreEngine::Status> NativeCallCoreEngine::leave() {
  eventBridge->host().clear();
  (void)co_await unpublishMicrophone();
  // From here on the old room's callbacks no longer reach the queue.
  eventBridge->set_active_room(nullptr);
  if (auto held = room) {
    (void)co_await disconnectRoom(std::move(held));
    // Hand-overs the room posted before it went away have run by now; drop what they added.
    eventBridge->host().clear();
  }
  room.reset();
  localPresentationIdentity.reset();
  eventBridge->clear_events();
  eventBridge->reset_speakers();
  diagnostics::log_info("[NativeCallCore] phase=leave event=left");
  co_return Status{};
}

}  // namespace lumo::call_core::engine
