// The records the call commands answer with, read from the library's "result" and written for
// the page. Readers take JSON objects (a required key missing gives "missing field `key`", a
// wrong type the reader's type text, null in an optional key is absent, other keys are dropped).
// Writers write every key in declaration order, an absent value as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "lumo/json.h"

#include "lib/commands/command_answer.h"
#include "lumo/record/reader.h"
#include "lumo/result.h"

namespace lumo::native::call {

// One room event. "isSpeaking" and "isMuted" come before "error" and "reason".
struct NativeCallEvent {
  std::string type;
  std::optional<std::string> participantIdentity;
  std::optional<std::string> participantName;
  std::optional<std::string> trackSid;
  std::optional<std::string> trackKind;
  std::optional<std::string> source;
  std::optional<bool> isSpeaking;
  std::optional<bool> isMuted;
  std::optional<std::string> error;
  std::optional<std::string> reason;
};

struct NativeCallAudioDevice {
  std::string id;
  std::string label;
};

struct NativeCallAudioDevices {
  std::vector<NativeCallAudioDevice> inputDevices;
  std::vector<NativeCallAudioDevice> outputDevices;
  std::optional<std::string> selectedInputDeviceId;
  std::optional<std::string> selectedOutputDeviceId;
};

// One capturable display or window.
struct NativeCallScreenShareSource {
  std::string id;
  std::string kind;
  std::string name;
  std::optional<std::string> detail;
  std::optional<std::string> previewUrl;
};

// One video frame as an image; written only ("native_call_drain_video_frames" answers none).
struct NativeCallVideoFrame {
  std::string trackSid;
  std::string participantIdentity;
  std::string source;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string dataUrl;
};

// The records as the commands answer them (lists of records for events, sources and frames).
[[nodiscard]] lib::answer::Type events_answer();
[[nodiscard]] lib::answer::Type audio_devices_answer();
[[nodiscard]] lib::answer::Type screen_share_sources_answer();
[[nodiscard]] lib::answer::Type video_frames_answer();

[[nodiscard]] Json to_json(const NativeCallEvent& event);
[[nodiscard]] Json to_json(const NativeCallAudioDevice& device);
[[nodiscard]] Json to_json(const NativeCallAudioDevices& devices);
[[nodiscard]] Json to_json(const NativeCallScreenShareSource& source);
[[nodiscard]] Json to_json(const NativeCallVideoFrame& frame);

template <class T>
[[nodiscard]] Json to_json(const std::vector<T>& records) {
  Json out = Json::array();
  for (const auto& record : records)
    out.push_back(to_json(record));
  return out;
}

}  // namespace lumo::native::call

namespace lumo::record {

// The records are read from objects only: the library never writes them as arrays.
template <>
struct Traits<native::call::NativeCallEvent> {
  static std::string expected() { return "struct NativeCallEvent"; }
  static Result<native::call::NativeCallEvent> read(const Json& value);
};

template <>
struct Traits<native::call::NativeCallAudioDevice> {
  static std::string expected() { return "struct NativeCallAudioDevice"; }
  static Result<native::call::NativeCallAudioDevice> read(const Json& value);
};

template <>
struct Traits<native::call::NativeCallAudioDevices> {
  static std::string expected() { return "struct NativeCallAudioDevices"; }
  static Result<native::call::NativeCallAudioDevices> read(const Json& value);
};

template <>
struct Traits<native::call::NativeCallScreenShareSource> {
  static std::string expected() { return "struct NativeCallScreenShareSource"; }
  static Result<native::call::NativeCallScreenShareSource> read(const Json& value);
};

}  // namespace lumo::record
