// Audio devices: answered at once from the audio manager's live snapshot.
#include "engine/engine.h"
#include "media/audio_engine.h"
#include "protocol/native_call_core_error.h"
#include "protocol/params.h"
#include "protocol/records.h"

namespace lumo::call_core::engine {
namespace {

using protocol::NativeCallCoreError;
using Status = std::expected<void, std::string>;

// Keeps the order of the devices and passes on id and name only; isDefault does not reach the
// record.
std::vector<protocol::NativeCallCoreAudioDevicePayload> records_of(
    const std::vector<media::AudioDevice>& devices) {
  std::vector<protocol::NativeCallCoreAudioDevicePayload> records;
  for (const auto& device : devices) {
    records.push_back({device.id, device.name});
  }
  return records;
}

// Takes the list as a callable, so devices are read only after deviceId has been found in the
// params. With devices "a" and "b", deviceId "b" passes the second one to choose and succeeds; "c"
// calls nothing and returns not_found.
template <class List, class Choose>
Status choose_device(const protocol::Params& params, List list, Choose choose,
                     const char* not_found) {
  const auto id = protocol::read_text(params, "deviceId");
  if (!id) {
    return std::unexpected(NativeCallCoreError::invalid_params("deviceId is required").text());
  }
  // The loop keeps the returned vector alive until it ends, so the reference handed to choose is
  // valid during that call.
  for (const auto& device : list()) {
    if (device.id == *id) {
      choose(device);
      return {};
    }
  }
  return std::unexpected(NativeCallCoreError::invalid_params(not_found).text());
}

}  // namespace

// While there is no sound server snapshot, both lists are empty and the selected ids are the
// placeholder names, so a selected id need not appear in its list.
protocol::MethodOutcome NativeCallCoreEngine::listAudioDevices() {
  auto& audio = media::AudioEngine::shared();
  protocol::NativeCallCoreAudioDevicesPayload payload;
  payload.inputDevices = records_of(audio.input_devices());
  payload.outputDevices = records_of(audio.output_devices());
  payload.selectedInputDeviceId = audio.input_device().id;
  payload.selectedOutputDeviceId = audio.output_device().id;
  return nlohmann::ordered_json(payload);
}

// The id is checked against the devices present now, then stored. If the device later disappears,
// the stored choice stays and input_device() falls back to the server's default.
Status NativeCallCoreEngine::setAudioInputDevice(const protocol::Params& params) {
  auto& audio = media::AudioEngine::shared();
  return choose_device(
      params, [&] { return audio.input_devices(); },
      [&](const media::AudioDevice& device) { audio.set_input_device(device); },
      "input device not found");
}

Status NativeCallCoreEngine::setAudioOutputDevice(const protocol::Params& params) {
  auto& audio = media::AudioEngine::shared();
  return choose_device(
      params, [&] { return audio.output_devices(); },
      [&](const media::AudioDevice& device) { audio.set_output_device(device); },
      "output device not found");
}

}  // namespace lumo::call_core::engine
