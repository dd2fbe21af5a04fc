// The client's process-wide audio: the choice of audio device module, made before the media
// engine is first set up, and the audio manager with its input and output devices.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/media_types.h"

namespace lumo::call_core::media {

enum class AudioDeviceModuleKind { platformDefault, audioEngine };

struct AudioDevice {
  std::string id;
  std::string name;
  bool isDefault = false;
  bool operator==(const AudioDevice&) const = default;
};

class AudioEngine {
 public:
  static AudioEngine& shared();

  // Accepted until the media engine is set up (the first room is created); refused after.
  ClientResult<void> select_audio_device_module(AudioDeviceModuleKind kind);
  [[nodiscard]] std::optional<AudioDeviceModuleKind> selected_module() const;
  void mark_media_engine_set_up();

  // The audio manager.
  [[nodiscard]] std::vector<AudioDevice> input_devices() const;
  [[nodiscard]] std::vector<AudioDevice> output_devices() const;
  [[nodiscard]] AudioDevice input_device() const;
  [[nodiscard]] AudioDevice output_device() const;
  void set_input_device(const AudioDevice& device);
  void set_output_device(const AudioDevice& device);

  // Simulation and tests: the devices the module reports, one refusal of the next module
  // choice, and a return to the state of a fresh process.
  void set_devices(std::vector<AudioDevice> inputs, std::vector<AudioDevice> outputs);
  void fail_next_module_selection(ClientError error);
  void reset_for_tests();

 private:
  AudioEngine() = default;

  mutable std::mutex mutex_;
  bool media_engine_set_up_ = false;
  std::optional<AudioDeviceModuleKind> module_;
  std::optional<ClientError> refuse_next_selection_;
  std::vector<AudioDevice> inputs_;
  std::vector<AudioDevice> outputs_;
  std::optional<AudioDevice> input_;
  std::optional<AudioDevice> output_;
};

}  // namespace lumo::call_core::media
