#include "media/audio_engine.h"

#include <algorithm>
#include <utility>

namespace lumo::call_core::media {
namespace {

// The current device when none was chosen: the one marked default, else the first, else the
// system default placeholder.
AudioDevice current_or_default(const std::optional<AudioDevice>& chosen,
                               const std::vector<AudioDevice>& devices) {
  if (chosen) {
    return *chosen;
  }
  const auto it = std::ranges::find_if(devices, [](const auto& d) { return d.isDefault; });
  if (it != devices.end()) {
    return *it;
  }
  if (!devices.empty()) {
    return devices.front();
  }
  return AudioDevice{"default", "Default", true};
}

}  // namespace

AudioEngine& AudioEngine::shared() {
  static auto* engine = new AudioEngine();
  return *engine;
}

ClientResult<void> AudioEngine::select_audio_device_module(AudioDeviceModuleKind kind) {
  std::lock_guard lock(mutex_);
  if (refuse_next_selection_) {
    auto error = *std::exchange(refuse_next_selection_, std::nullopt);
    return std::unexpected(std::move(error));
  }
  if (media_engine_set_up_) {
    return std::unexpected(
        ClientError{ErrorKind::invalidState,
                    "audio device module must be selected before the media engine is set up"});
  }
  module_ = kind;
  return {};
}

std::optional<AudioDeviceModuleKind> AudioEngine::selected_module() const {
  std::lock_guard lock(mutex_);
  return module_;
}

void AudioEngine::mark_media_engine_set_up() {
  std::lock_guard lock(mutex_);
  media_engine_set_up_ = true;
}

std::vector<AudioDevice> AudioEngine::input_devices() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

std::vector<AudioDevice> AudioEngine::output_devices() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

AudioDevice AudioEngine::input_device() const {
  std::lock_guard lock(mutex_);
  return current_or_default(input_, inputs_);
}

AudioDevice AudioEngine::output_device() const {
  std::lock_guard lock(mutex_);
  return current_or_default(output_, outputs_);
}

void AudioEngine::set_input_device(const AudioDevice& device) {
  std::lock_guard lock(mutex_);
  input_ = device;
}

void AudioEngine::set_output_device(const AudioDevice& device) {
  std::lock_guard lock(mutex_);
  output_ = device;
}

void AudioEngine::set_devices(std::vector<AudioDevice> inputs, std::vector<AudioDevice> outputs) {
  std::lock_guard lock(mutex_);
  inputs_ = std::move(inputs);
  outputs_ = std::move(outputs);
}

void AudioEngine::fail_next_module_selection(ClientError error) {
  std::lock_guard lock(mutex_);
  refuse_next_selection_ = std::move(error);
}

void AudioEngine::reset_for_tests() {
  std::lock_guard lock(mutex_);
  media_engine_set_up_ = false;
  module_.reset();
  refuse_next_selection_.reset();
  inputs_.clear();
  outputs_.clear();
  input_.reset();
  output_.reset();
}

}  // namespace lumo::call_core::media
