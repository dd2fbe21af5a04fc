/*
 * Converts in both directions between JSON and the call records. Going in, a `Traits` reader hands
 * `RecordReader` the record's name and key list, pulls the fields one by one and lets `finish()`
 * decide whether the record may leave. Going out, `write_camera_stage_frames` builds one JSON text
 * by hand, appending to a single string and remembering the first failure until the end. No state
 * outlives a call.
 */
#include "native/call/call_arguments.h"

#include "lumo/json.h"

#include "native/call/call_numbers.h"

namespace lumo::native::call {
namespace {

using Json = lumo::Json;

// Appends `"key":` to the frames text.
void write_key(std::string& out, std::string_view key) {
  // The key is copied without escaping, so it must hold no quote, backslash or control character.
  // The callers below pass plain literals.
  out += '"';
  out += key;
  out += "\":";
}

}  // namespace

// The three lambdas append to the same `out`, so the order of the calls in the loop is the order
// of the keys in the text. A failure does not stop the loop; it is recorded in `error`, and the
// half-built text is dropped at the end.
Result<std::string> write_camera_stage_frames(
    const std::vector<NativeCallCameraStageFrame>& frames) {
  std::string out = "[";
  // Holds the first failure only: if `x` of the first tile is NaN and `displayName` of the second
  // is bad UTF-8, the caller gets "number `x` is not finite".
  std::optional<std::string> error;
  auto text = [&](std::string_view key, const std::string& value) {
    write_key(out, key);
    try {
      // `dump()` adds the quotes and escapes the content. It throws on text that is not valid
      // UTF-8, and the catch turns that into `error` so that no exception leaves the function.
      out += Json(value).dump();
    } catch (const Json::exception& failure) {
      if (!error)
        error = "text `" + std::string(key) + "` is not valid UTF-8";
    }
  };
  auto number = [&](std::string_view key, double value) {
    write_key(out, key);
    // Without a finite value the key stays in `out` with nothing after its colon. That text is not
    // valid JSON, which is why `error` has to be checked before `out` is returned.
    if (auto written = json_number_text(value)) {
      out += *written;
    } else if (!error) {
      error = "number `" + std::string(key) + "` is not finite";
    }
  };
  // Plain bools convert to a filled optional, so among the flags written below only
  // `microphoneEnabled` can come out as null.
  auto flag = [&](std::string_view key, std::optional<bool> value) {
    write_key(out, key);
    out += !value ? "null" : (*value ? "true" : "false");
  };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto& frame = frames[i];
    // The comma goes before every tile but the first, so one tile gives `[{...}]`, two give
    // `[{...},{...}]` and an empty vector gives `[]`.
    out += i == 0 ? "{" : ",{";
    text("participantIdentity", frame.participantIdentity);
    out += ',';
    number("x", frame.x);
    out += ',';
    number("y", frame.y);
    out += ',';
    number("width", frame.width);
    out += ',';
    number("height", frame.height);
    out += ',';
    number("viewportWidth", frame.viewportWidth);
    out += ',';
    number("viewportHeight", frame.viewportHeight);
    out += ',';
    flag("mirrored", frame.mirrored);
    out += ',';
    text("displayName", frame.displayName);
    out += ',';
    flag("showDisplayName", frame.showDisplayName);
    out += ',';
    flag("microphoneEnabled", frame.microphoneEnabled);
    out += ',';
    flag("isSpeaking", frame.isSpeaking);
    out += ',';
    flag("isSharingScreen", frame.isSharingScreen);
    out += ',';
    flag("recordingActive", frame.recordingActive);
    out += '}';
  }
  out += ']';
  if (error)
    return fail(std::move(*error));
  return out;
}

}  // namespace lumo::native::call

namespace lumo::record {

using native::call::NativeCallCameraStageFrame;
using native::call::NativeCallJoinInput;
using native::call::NativeCallPresentationStageFrame;
using native::call::NativeCallScreenShareSourceSelection;

// The optional fields keep "not given" apart from a given value; `join_command` relies on this
// when it logs them and when it decides which parameters to send.
Result<NativeCallJoinInput> Traits<NativeCallJoinInput>::read(const Json& value) {
  // Because a record may also arrive as an array of values, the order of this key list carries
  // meaning: the value at index 2 is `microphoneEnabled`. Keep it in step with the declaration
  // order of the struct.
  RecordReader r(value, "NativeCallJoinInput",
                 {"livekitUrl", "token", "microphoneEnabled", "cameraEnabled",
                  "participantIdentity", "participantName"});
  NativeCallJoinInput input;
  input.livekitUrl = r.field<std::string>("livekitUrl");
  input.token = r.field<std::string>("token");
  input.microphoneEnabled = r.field<std::optional<bool>>("microphoneEnabled");
  input.cameraEnabled = r.field<std::optional<bool>>("cameraEnabled");
  input.participantIdentity = r.field<std::optional<std::string>>("participantIdentity");
  input.participantName = r.field<std::optional<std::string>>("participantName");
  // `field` returns a plain value and no error, so a failed read shows up only here. Returning
  // `input` without this check would pass on a record with unread fields.
  if (auto done = r.finish(); !done)
    return fail(std::move(done.error()));
  return input;
}

Result<NativeCallScreenShareSourceSelection> Traits<NativeCallScreenShareSourceSelection>::read(
    const Json& value) {
  RecordReader r(value, "NativeCallScreenShareSourceSelection", {"id", "kind"});
  NativeCallScreenShareSourceSelection source;
  source.id = r.field<std::string>("id");
  // Any text is accepted as the kind; it is not compared with a list of known kinds here.
  source.kind = r.field<std::string>("kind");
  if (auto done = r.finish(); !done)
    return fail(std::move(done.error()));
  return source;
}

Result<NativeCallPresentationStageFrame> Traits<NativeCallPresentationStageFrame>::read(
    const Json& value) {
  RecordReader r(value, "NativeCallPresentationStageFrame",
                 {"x", "y", "width", "height", "viewportWidth", "viewportHeight"});
  NativeCallPresentationStageFrame frame;
  // The numbers are not checked for range or sign here, so a negative width is read like any
  // other.
  frame.x = r.field<double>("x");
  frame.y = r.field<double>("y");
  frame.width = r.field<double>("width");
  frame.height = r.field<double>("height");
  frame.viewportWidth = r.field<double>("viewportWidth");
  frame.viewportHeight = r.field<double>("viewportHeight");
  if (auto done = r.finish(); !done)
    return fail(std::move(done.error()));
  return frame;
}

Result<NativeCallCameraStageFrame> Traits<NativeCallCameraStageFrame>::read(const Json& value) {
  RecordReader r(value, "NativeCallCameraStageFrame",
                 {"participantIdentity", "x", "y", "width", "height", "viewportWidth",
                  "viewportHeight", "mirrored", "displayName", "showDisplayName",
                  "microphoneEnabled", "isSpeaking", "isSharingScreen", "recordingActive"});
  NativeCallCameraStageFrame frame;
  frame.participantIdentity = r.field<std::string>("participantIdentity");
  frame.x = r.field<double>("x");
  frame.y = r.field<double>("y");
  frame.width = r.field<double>("width");
  frame.height = r.field<double>("height");
  frame.viewportWidth = r.field<double>("viewportWidth");
  frame.viewportHeight = r.field<double>("viewportHeight");
  frame.mirrored = r.field<bool>("mirrored");
  frame.displayName = r.field<std::string>("displayName");
  frame.showDisplayName = r.field<bool>("showDisplayName");
  // The only field of the tile that may be absent or null; the absence survives to
  // `write_camera_stage_frames`, which writes it as null.
  frame.microphoneEnabled = r.field<std::optional<bool>>("microphoneEnabled");
  frame.isSpeaking = r.field<bool>("isSpeaking");
  frame.isSharingScreen = r.field<bool>("isSharingScreen");
  frame.recordingActive = r.field<bool>("recordingActive");
  if (auto done = r.finish(); !done)
    return fail(std::move(done.error()));
  return frame;
}

}  // namespace lumo::record
