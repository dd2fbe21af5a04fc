// Result records carried inside a response, and the camera stage frame read from "frames".
// An absent optional value is written by leaving its key out; readers accept absent or null.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumo::call_core::protocol {

// Both texts are required on reading; empty ones are accepted.
struct NativeCallCoreAudioDevicePayload {
  std::string id;
  std::string label;
  bool operator==(const NativeCallCoreAudioDevicePayload&) const = default;
};

// Both lists are required on reading, even when empty, whereas the selected ids may be absent.
// Nothing here checks that a selected id occurs in its list.
struct NativeCallCoreAudioDevicesPayload {
  std::vector<NativeCallCoreAudioDevicePayload> inputDevices;
  std::vector<NativeCallCoreAudioDevicePayload> outputDevices;
  std::optional<std::string> selectedInputDeviceId;
  std::optional<std::string> selectedOutputDeviceId;
  bool operator==(const NativeCallCoreAudioDevicesPayload&) const = default;
};

// Reading requires id, kind and name; kind is kept as plain text and not checked against a set of
// values.
struct NativeCallCoreScreenShareSourcePayload {
  std::string id;
  std::string kind;
  std::string name;
  std::optional<std::string> detail;
  std::optional<std::string> previewUrl;
  bool operator==(const NativeCallCoreScreenShareSourcePayload&) const = default;
};

// One shape serves every event, with only type required. Code using a record must test each other
// field for presence before reading it.
struct NativeCallCoreEventPayload {
  std::string type;
  std::optional<std::string> participantIdentity;
  std::optional<std::string> participantName;
  std::optional<std::string> trackSid;
  std::optional<std::string> trackKind;
  std::optional<std::string> source;
  std::optional<std::string> error;
  std::optional<std::string> reason;
  // Has three states: absent, false and true. False is written out, so it stays distinct from
  // absent.
  std::optional<bool> isSpeaking;
  std::optional<bool> isMuted;
  bool operator==(const NativeCallCoreEventPayload&) const = default;
};

// The defaults below serve records built in C++; they do not fill in for keys missing from JSON,
// which the strict reader refuses, microphoneEnabled excepted.
struct NativeCallCoreCameraStageFrame {
  std::string participantIdentity;
  // The reader checks only that this and the five numbers below are numbers; zero and negative
  // values pass, so range checks fall to the user of the frame.
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double viewportWidth = 0;
  double viewportHeight = 0;
  bool mirrored = false;
  std::string displayName;
  bool showDisplayName = false;
  // The only field of a frame that may be absent or null.
  std::optional<bool> microphoneEnabled;
  bool isSpeaking = false;
  bool isSharingScreen = false;
  bool recordingActive = false;
  // Doubles are compared exactly, so a frame holding NaN is not equal to itself.
  bool operator==(const NativeCallCoreCameraStageFrame&) const = default;
};

void to_json(nlohmann::json& j, const NativeCallCoreAudioDevicePayload& v);
// Fills the JSON type that MethodOutcome carries, which keeps keys in the order they were set.
void to_json(nlohmann::ordered_json& j, const NativeCallCoreAudioDevicePayload& v);
void from_json(const nlohmann::json& j, NativeCallCoreAudioDevicePayload& v);
void to_json(nlohmann::json& j, const NativeCallCoreAudioDevicesPayload& v);
void to_json(nlohmann::ordered_json& j, const NativeCallCoreAudioDevicesPayload& v);
void from_json(const nlohmann::json& j, NativeCallCoreAudioDevicesPayload& v);
void to_json(nlohmann::json& j, const NativeCallCoreScreenShareSourcePayload& v);
void to_json(nlohmann::ordered_json& j, const NativeCallCoreScreenShareSourcePayload& v);
void from_json(const nlohmann::json& j, NativeCallCoreScreenShareSourcePayload& v);
void to_json(nlohmann::json& j, const NativeCallCoreEventPayload& v);
void to_json(nlohmann::ordered_json& j, const NativeCallCoreEventPayload& v);
void from_json(const nlohmann::json& j, NativeCallCoreEventPayload& v);
// Strict: numbers must be JSON numbers and flags JSON booleans; throws nlohmann::json
// exceptions (with their description) when a field is missing or of another type.
void to_json(nlohmann::json& j, const NativeCallCoreCameraStageFrame& v);
void from_json(const nlohmann::json& j, NativeCallCoreCameraStageFrame& v);

}  // namespace lumo::call_core::protocol
