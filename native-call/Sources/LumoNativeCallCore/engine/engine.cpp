/*
 * Runs the commands of the call engine as coroutines: handle passes a command to dispatch, which
 * picks the method by name and brings its result into one outcome type for the response. Joining
 * connects a room, replays what it already holds and then starts the microphone and camera;
 * leaving undoes this in reverse and empties the event queue. The engine owns the room, while the
 * bridge knows only which room is active, so both must be changed together.
 */
#include "engine/engine.h"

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

// Methods with nothing to return still need a result for the response, so success becomes the
// empty result and an error text passes through unchanged.
MethodOutcome to_outcome(const std::expected<void, std::string>& status) {
  if (!status) {
    return std::unexpected(status.error());
  }
  return protocol::empty_result();
}

// Returning std::unexpected rather than a full result lets the same helper serve methods that
// return a Status and those that return a MethodOutcome.
std::unexpected<std::string> fail(const NativeCallCoreError& error) {
  return std::unexpected(error.text());
}

std::unexpected<std::string> fail(const media::ClientError& error) {
  return std::unexpected(error.description());
}

}  // namespace

NativeCallCoreEngine::NativeCallCoreEngine()
    : NativeCallCoreEngine(std::make_shared<bridge::NativeCallCoreEventBridge>()) {}

NativeCallCoreEngine::NativeCallCoreEngine(
    std::shared_ptr<bridge::NativeCallCoreEventBridge> bridge)
    : eventBridge(std::move(bridge)) {
  // The device lists are kept live from here on, so that listing never waits.
  media::AudioEngine::shared().start_device_monitor();
}

async::Task<std::string> NativeCallCoreEngine::handle(protocol::NativeCallCoreCommand command) {
  // dispatch takes the command by reference; that is sound because the command is a parameter held
  // in this coroutine's frame until the await ends.
  co_return co_await respond(command.id, dispatch(command));
}

// Names are matched exactly, including case. Methods that talk to the media client are awaited;
// the frame, audio device and drain methods finish without suspending.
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
  if (method == "setCameraEnabled") {
    co_return to_outcome(co_await setCameraEnabled(command.params));
  }
  if (method == "setScreenShareEnabled") {
    co_return to_outcome(co_await setScreenShareEnabled(command.params));
  }
  if (method == "listScreenShareSources") {
    co_return co_await listScreenShareSources();
  }
  if (method == "setPresentationStageFrame") {
    co_return to_outcome(eventBridge->host().setStageFrame(command.params));
  }
  if (method == "setCameraStageFrames") {
    co_return to_outcome(eventBridge->host().setCameraStageFrames(command.params));
  }
  if (method == "listAudioDevices") {
    co_return listAudioDevices();
  }
  if (method == "setAudioInputDevice") {
    co_return to_outcome(setAudioInputDevice(command.params));
  }
  if (method == "setAudioOutputDevice") {
    co_return to_outcome(setAudioOutputDevice(command.params));
  }
  if (method == "drainEvents") {
    co_return drain_events();
  }
  co_return fail(NativeCallCoreError::unknown_method(method));
}

MethodOutcome NativeCallCoreEngine::drain_events() {
  auto events = eventBridge->take_events();
  // Starting from an explicit array makes an empty queue answer [] rather than null. Taking the
  // events removes them, so each is delivered to one drain only.
  auto list = nlohmann::ordered_json::array();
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
  if (m_room) {
    diagnostics::log_info("[NativeCallCore] phase=join event=leave_previous_room");
    (void)co_await leave();
  }
  // The flag is set only after the selection succeeds, so a failed attempt is tried again on the
  // next join and a successful one is not repeated.
  if (!audioDeviceModuleConfigured) {
    const auto selected = media::AudioEngine::shared().select_audio_device_module(
        media::AudioDeviceModuleKind::platformDefault);
    if (!selected) {
      diagnostics::log_warn("[NativeCallCore] phase=join event=audio_device_module_refused");
      co_return fail(selected.error());
    }
    audioDeviceModuleConfigured = true;
  }

  auto new_room = media::Room::create(eventBridge);
  // Must come before connecting: callbacks that arrive while the connection is being made would
  // otherwise be ignored. The speakers are reset here too, so the first update is not compared
  // with an earlier call.
  eventBridge->set_active_room(new_room.get());
  eventBridge->reset_speakers();
  diagnostics::log_info("[NativeCallCore] phase=join event=connecting url=" + *url);
  auto connecting = connect_room(new_room, *url, *token);
  const auto connected = co_await connecting;
  if (!connected) {
    // The new room was never stored in m_room, so clearing the active id is enough to silence its
    // late callbacks.
    eventBridge->set_active_room(nullptr);
    diagnostics::log_warn("[NativeCallCore] phase=join event=connect_failed error=" +
                          connected.error().description());
    co_return fail(connected.error());
  }
  m_room = new_room;

  // An identity given by the caller takes precedence over the one the room reports for the local
  // participant.
  if (const auto identity = protocol::read_text(params, "participantIdentity")) {
    localPresentationIdentity = *identity;
  } else {
    localPresentationIdentity = m_room->local_participant()->identity();
  }

  // Participants come first, so a reader knows each one before records about its tracks arrive.
  eventBridge->emitExistingParticipants(*m_room);
  eventBridge->emitExistingMediaStates(*m_room);
  eventBridge->emitExistingVideoTracks(*m_room);

  // Both steps are started before either is awaited, so a slow camera does not hold up the
  // microphone.
  auto microphone = async::Spawned<Status>::start(
      microphone_step(protocol::read_optional_flag(params, "microphoneEnabled")));
  auto camera = async::Spawned<Status>::start(
      publishInitialCamera(protocol::read_optional_flag(params, "cameraEnabled")));

  // Both outcomes are collected before either is judged, so the camera step has finished by the
  // time a microphone failure calls leave().
  const Status microphone_outcome = co_await microphone;
  const Status camera_outcome = co_await camera;
  if (!microphone_outcome) {
    // Its error wins over the camera's, and a failed microphone leaves no call behind.
    diagnostics::log_warn("[NativeCallCore] phase=join event=microphone_step_failed error=" +
                          microphone_outcome.error());
    (void)co_await leave();
    co_return microphone_outcome;
  }
  if (!camera_outcome) {
    // A missing or refused camera never ends a call: the room stays, with the microphone.
    diagnostics::log_warn("[NativeCallCore] phase=join event=camera_step_failed error=" +
                          camera_outcome.error());
    co_return camera_outcome;
  }
  diagnostics::log_info("[NativeCallCore] phase=join event=joined");
  co_return Status{};
}

async::Task<NativeCallCoreEngine::Status> NativeCallCoreEngine::microphone_step(bool enabled) {
  if (!enabled) {
    co_return Status{};
  }
  co_return co_await setMicrophonePublished(true);
}

async::Task<NativeCallCoreEngine::Status> NativeCallCoreEngine::publishInitialCamera(bool enabled) {
  if (!enabled) {
    co_return Status{};
  }
  // Builds the same parameters a setCameraEnabled command would bring, so the first camera start
  // follows the path of a later one.
  protocol::Params params;
  params.emplace("enabled", "true");
  co_return co_await setCameraEnabled(std::move(params));
}

async::Task<NativeCallCoreEngine::Status> NativeCallCoreEngine::disconnect_held_room(
    std::shared_ptr<media::Room> held) {
  auto disconnecting = disconnect_room(std::move(held));
  (void)co_await disconnecting;
  co_return Status{};
}

// The order matters: tracks are unpublished while the room is still connected, then its callbacks
// are cut off, then it is disconnected. The results of these steps are discarded, so one failure
// does not stop the rest. Without a held room the remaining state is still reset.
async::Task<NativeCallCoreEngine::Status> NativeCallCoreEngine::leave() {
  eventBridge->host().clear();
  (void)co_await unpublishCamera();
  (void)co_await unpublishScreenShare();
  (void)co_await unpublishMicrophone();
  // From here on the old room's callbacks no longer reach the queue.
  eventBridge->set_active_room(nullptr);
  // A local copy is moved into the disconnect call, so m_room keeps its own reference until the
  // reset below.
  if (auto held = m_room) {
    (void)co_await disconnect_held_room(std::move(held));
    // Hand-overs the room posted before it went away have run by now; drop what they added.
    eventBridge->host().clear();
  }
  m_room.reset();
  localPresentationIdentity.reset();
  // Events not drained by now are lost, including those queued while unpublishing. Clearing after
  // the active room is unset keeps the old call's records out of the next one.
  eventBridge->clear_events();
  eventBridge->reset_speakers();
  diagnostics::log_info("[NativeCallCore] phase=leave event=left");
  co_return Status{};
}

}  // namespace lumo::call_core::engine
