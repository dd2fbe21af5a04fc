// The argument records of the call commands, read from the page's JSON (objects, or arrays of
// their values in declaration order; undeclared keys ignored; null in an optional field is
// absent), and the written form of the camera tiles the library reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lumo/record/reader.h"
#include "lumo/result.h"

namespace lumo::native::call {

// "input" of "native_call_join". Texts are taken as received: nothing is trimmed.
struct NativeCallJoinInput {
  std::string livekitUrl;
  std::string token;
  std::optional<bool> microphoneEnabled;
  std::optional<bool> cameraEnabled;
  std::optional<std::string> participantIdentity;
  std::optional<std::string> participantName;
};

// "source" of "native_call_set_screen_share_enabled".
struct NativeCallScreenShareSourceSelection {
  std::string id;
  std::string kind;
};

// "frame" of "native_call_set_presentation_stage_frame": page viewport units.
struct NativeCallPresentationStageFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double viewportWidth = 0;
  double viewportHeight = 0;
};

// One element of "frames" of "native_call_set_camera_stage_frames".
struct NativeCallCameraStageFrame {
  std::string participantIdentity;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double viewportWidth = 0;
  double viewportHeight = 0;
  bool mirrored = false;
  std::string displayName;
  bool showDisplayName = false;
  std::optional<bool> microphoneEnabled;
  bool isSpeaking = false;
  bool isSharingScreen = false;
  bool recordingActive = false;
};

// The "frames" parameter: a JSON array of fourteen-key objects in declaration order, no white
// space, "microphoneEnabled":null without a state, numbers in their shortest form (120.0, 1e21).
// Fails on a number JSON cannot carry (NaN, infinity) or a text that is not UTF-8.
[[nodiscard]] Result<std::string> write_camera_stage_frames(
    const std::vector<NativeCallCameraStageFrame>& frames);

}  // namespace lumo::native::call

namespace lumo::record {

template <>
struct Traits<native::call::NativeCallJoinInput> {
  static std::string expected() { return "struct NativeCallJoinInput"; }
  static Result<native::call::NativeCallJoinInput> read(const Json& value);
};

template <>
struct Traits<native::call::NativeCallScreenShareSourceSelection> {
  static std::string expected() { return "struct NativeCallScreenShareSourceSelection"; }
  static Result<native::call::NativeCallScreenShareSourceSelection> read(const Json& value);
};

template <>
struct Traits<native::call::NativeCallPresentationStageFrame> {
  static std::string expected() { return "struct NativeCallPresentationStageFrame"; }
  static Result<native::call::NativeCallPresentationStageFrame> read(const Json& value);
};

template <>
struct Traits<native::call::NativeCallCameraStageFrame> {
  static std::string expected() { return "struct NativeCallCameraStageFrame"; }
  static Result<native::call::NativeCallCameraStageFrame> read(const Json& value);
};

}  // namespace lumo::record
