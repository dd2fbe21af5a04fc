// The client's process-wide audio: the choice of audio device module, made before the media
// engine is first set up, and the audio manager with its input and output devices.
//
// The devices come from PulseAudio (or PipeWire's PulseAudio server): inputs are the sources
// that are not monitors of a sink, outputs the sinks; a device's id is its name and its label
// its description. A snapshot is kept live from `start_device_monitor` on (the server's
// change events refresh it, a lost server is retried every second); every read answers from
// it at once. Without a server the lists are empty.
#pragma once

#include <memory>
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

// The server default's name when no server told us which device that is.
inline constexpr const char* kDefaultInputName = "@DEFAULT_SOURCE@";
inline constexpr const char* kDefaultOutputName = "@DEFAULT_SINK@";

class AudioEngine {
 public:
  static AudioEngine& shared();

  // Accepted until the media engine is set up (the first room is created); refused after.
  ClientResult<void> select_audio_device_module(AudioDeviceModuleKind kind);
  [[nodiscard]] std::optional<AudioDeviceModuleKind> selected_module() const;
  void mark_media_engine_set_up();

  // Connects to the sound server and keeps the snapshot live; later calls do nothing.
  void start_device_monitor();
  // Whether a snapshot has been read from a server (it stays until the server goes).
  [[nodiscard]] bool has_snapshot() const;

  // The audio manager, from the snapshot. The current device is the one chosen through a
  // setter while it is listed, else the server's default.
  [[nodiscard]] std::vector<AudioDevice> input_devices() const;
  [[nodiscard]] std::vector<AudioDevice> output_devices() const;
  [[nodiscard]] AudioDevice input_device() const;
  [[nodiscard]] AudioDevice output_device() const;
  void set_input_device(const AudioDevice& device);
  void set_output_device(const AudioDevice& device);

  // Tests: one refusal of the next module choice, and a return to the choices of a fresh
  // process (the device monitor keeps running).
  void fail_next_module_selection(ClientError error);
  void reset_for_tests();

  // The monitor's thread publishes what it read.
  struct Snapshot {
    std::vector<AudioDevice> inputs;
    std::vector<AudioDevice> outputs;
    std::string defaultInput;
    std::string defaultOutput;
  };
  void publish_snapshot(std::optional<Snapshot> snapshot);

 private:
  AudioEngine() = default;

  mutable std::mutex m_mutex;
  bool m_media_engine_set_up = false;
  std::optional<AudioDeviceModuleKind> m_module;
  std::optional<ClientError> m_refuse_next_selection;
  std::optional<Snapshot> m_snapshot;
  std::optional<std::string> m_input;
  std::optional<std::string> m_output;
  struct Monitor;
  Monitor* m_monitor = nullptr;  // lives as long as the process
};

}  // namespace lumo::call_core::media
