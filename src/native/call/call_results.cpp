/*
 * Defines the shape of the library's results on their way to the page. A record is described in up
 * to three places that must agree on keys and on what may be null: the answer type declared with
 * the command, the `Traits` reader that checks the library's JSON, and the `to_json` writer that
 * produces the answer. `answer_records` runs the reader first and the writer second. Video frames
 * have only the declared type and the writer here, as they are not read from the library.
 */
#include "native/call/call_results.h"

namespace lumo::native::call {
namespace {

// Keeps the key in the written object with a null value, which is what the `or_null` answer types
// declare. Skipping the key instead would break that agreement.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The declared counterpart of `or_null` for texts: each field using it is an optional string in
// its record.
lib::answer::Type text_or_null() {
  return lib::answer::or_null(lib::answer::text());
}

// Used for both the input and the output list, so the two cannot drift apart.
lib::answer::Type audio_device_answer() {
  return lib::answer::record({{"id", lib::answer::text()}, {"label", lib::answer::text()}});
}

}  // namespace

// The texts are the library's own (an event's type, a track's kind and source, a source's kind).
lib::answer::Type events_answer() {
  namespace answer = lib::answer;
  // Null means that the event says nothing about the flag, which is different from false.
  const auto flag_or_null = answer::or_null(answer::boolean());
  return answer::list_of(answer::record({{"type", answer::text()},
                                         {"participantIdentity", text_or_null()},
                                         {"participantName", text_or_null()},
                                         {"trackSid", text_or_null()},
                                         {"trackKind", text_or_null()},
                                         {"source", text_or_null()},
                                         {"isSpeaking", flag_or_null},
                                         {"isMuted", flag_or_null},
                                         {"error", text_or_null()},
                                         {"reason", text_or_null()}}));
}

// The selected ids may be null, while both lists are required. Nothing here checks that a selected
// id occurs in its list.
lib::answer::Type audio_devices_answer() {
  namespace answer = lib::answer;
  return answer::record({{"inputDevices", answer::list_of(audio_device_answer())},
                         {"outputDevices", answer::list_of(audio_device_answer())},
                         {"selectedInputDeviceId", text_or_null()},
                         {"selectedOutputDeviceId", text_or_null()}});
}

// Only `detail` and `previewUrl` may be null, matching the two optional fields that the reader
// below accepts.
lib::answer::Type screen_share_sources_answer() {
  namespace answer = lib::answer;
  return answer::list_of(answer::record({{"id", answer::text()},
                                         {"kind", answer::text()},
                                         {"name", answer::text()},
                                         {"detail", text_or_null()},
                                         {"previewUrl", text_or_null()}}));
}

// No field may be null, and `to_json` for a frame accordingly writes each one directly, without
// `or_null`.
lib::answer::Type video_frames_answer() {
  namespace answer = lib::answer;
  return answer::list_of(answer::record({{"trackSid", answer::text()},
                                         {"participantIdentity", answer::text()},
                                         {"source", answer::text()},
                                         {"width", answer::number()},
                                         {"height", answer::number()},
                                         {"dataUrl", answer::text()}}));
}

// Writes all ten keys for every event, whatever its type. An event with just a type and a
// `trackSid` comes out with those two filled and the other eight null, so the page can read any
// key without testing for its presence.
Json to_json(const NativeCallEvent& event) {
  Json out = Json::object();
  out["type"] = event.type;
  out["participantIdentity"] = or_null(event.participantIdentity);
  out["participantName"] = or_null(event.participantName);
  out["trackSid"] = or_null(event.trackSid);
  out["trackKind"] = or_null(event.trackKind);
  out["source"] = or_null(event.source);
  out["isSpeaking"] = or_null(event.isSpeaking);
  out["isMuted"] = or_null(event.isMuted);
  out["error"] = or_null(event.error);
  out["reason"] = or_null(event.reason);
  return out;
}

Json to_json(const NativeCallAudioDevice& device) {
  Json out = Json::object();
  out["id"] = device.id;
  out["label"] = device.label;
  return out;
}

// The lists are written through `to_json` and the selected ids through `or_null`, so a missing
// selection is an explicit null.
Json to_json(const NativeCallAudioDevices& devices) {
  Json out = Json::object();
  out["inputDevices"] = to_json(devices.inputDevices);
  out["outputDevices"] = to_json(devices.outputDevices);
  out["selectedInputDeviceId"] = or_null(devices.selectedInputDeviceId);
  out["selectedOutputDeviceId"] = or_null(devices.selectedOutputDeviceId);
  return out;
}

// Must write the same five keys that `screen_share_sources_answer` declares; a key added to one
// belongs in the other and in the reader.
Json to_json(const NativeCallScreenShareSource& source) {
  Json out = Json::object();
  out["id"] = source.id;
  out["kind"] = source.kind;
  out["name"] = source.name;
  out["detail"] = or_null(source.detail);
  out["previewUrl"] = or_null(source.previewUrl);
  return out;
}

Json to_json(const NativeCallVideoFrame& frame) {
  Json out = Json::object();
  out["trackSid"] = frame.trackSid;
  out["participantIdentity"] = frame.participantIdentity;
  out["source"] = frame.source;
  // Width and height stay JSON numbers, as the declared type says, unlike the stage parameters,
  // which are sent as texts.
  out["width"] = frame.width;
  out["height"] = frame.height;
  out["dataUrl"] = frame.dataUrl;
  return out;
}

}  // namespace lumo::native::call

namespace lumo::record {
namespace {

// Objects only, with the JSON reader's type text otherwise.
Result<void> require_object(const Json& value, std::string_view expected) {
  // `RecordReader` also takes arrays of values in key order, which suits the page's arguments.
  // Without this check a library result such as ["a","b"] would be read as a device with id "a"
  // and label "b"; with it, the read fails with a type error.
  if (!value.is_object())
    return fail(invalid_type(value, expected));
  return {};
}

}  // namespace

using native::call::NativeCallAudioDevice;
using native::call::NativeCallAudioDevices;
using native::call::NativeCallEvent;
using native::call::NativeCallScreenShareSource;

// Only `type` is required, so one record can carry every sort of event. The type's text is not
// compared with known names, and an unfamiliar one passes through to the page.
Result<NativeCallEvent> Traits<NativeCallEvent>::read(const Json& value) {
  // The shape is tested before `RecordReader` sees the value, so a wrong type is reported under
  // this record's expected name.
  if (auto object = require_object(value, expected()); !object)
    return fail(std::move(object.error()));
  RecordReader r(value, "NativeCallEvent",
                 {"type", "participantIdentity", "participantName", "trackSid", "trackKind",
                  "source", "isSpeaking", "isMuted", "error", "reason"});
  NativeCallEvent event;
  event.type = r.field<std::string>("type");
  event.participantIdentity = r.field<std::optional<std::string>>("participantIdentity");
  event.participantName = r.field<std::optional<std::string>>("participantName");
  event.trackSid = r.field<std::optional<std::string>>("trackSid");
  event.trackKind = r.field<std::optional<std::string>>("trackKind");
  event.source = r.field<std::optional<std::string>>("source");
  event.isSpeaking = r.field<std::optional<bool>>("isSpeaking");
  event.isMuted = r.field<std::optional<bool>>("isMuted");
  event.error = r.field<std::optional<std::string>>("error");
  event.reason = r.field<std::optional<std::string>>("reason");
  // The fields above were pulled without any error check; a missing `type` or a flag of the wrong
  // type surfaces here, before the event is returned.
  if (auto done = r.finish(); !done)
    return fail(std::move(done.error()));
  return event;
}

// Both texts are required, so a device without a label is an error and not a device with an empty
// one.
Result<NativeCallAudioDevice> Traits<NativeCallAudioDevice>::read(const Json& value) {
  if (auto object = require_object(value, expected()); !object)
    return fail(std::move(object.error()));
  RecordReader r(value, "NativeCallAudioDevice", {"id", "label"});
  NativeCallAudioDevice device;
  device.id = r.field<std::string>("id");
  device.label = r.field<std::string>("label");
  if (auto done = r.finish(); !done)
    return fail(std::move(done.error()));
  return device;
}

Result<NativeCallAudioDevices> Traits<NativeCallAudioDevices>::read(const Json& value) {
  if (auto object = require_object(value, expected()); !object)
    return fail(std::move(object.error()));
  RecordReader r(
      value, "NativeCallAudioDevices",
      {"inputDevices", "outputDevices", "selectedInputDeviceId", "selectedOutputDeviceId"});
  NativeCallAudioDevices devices;
  // Each element goes through the device reader above, so it has to be an object as well. The list
  // itself is required; the selected ids below may be absent.
  devices.inputDevices = r.field<std::vector<NativeCallAudioDevice>>("inputDevices");
  devices.outputDevices = r.field<std::vector<NativeCallAudioDevice>>("outputDevices");
  devices.selectedInputDeviceId = r.field<std::optional<std::string>>("selectedInputDeviceId");
  devices.selectedOutputDeviceId = r.field<std::optional<std::string>>("selectedOutputDeviceId");
  if (auto done = r.finish(); !done)
    return fail(std::move(done.error()));
  return devices;
}

// Id, kind and name must be present, while a source without detail or preview is still valid and
// reaches the page with nulls in those places.
Result<NativeCallScreenShareSource> Traits<NativeCallScreenShareSource>::read(const Json& value) {
  if (auto object = require_object(value, expected()); !object)
    return fail(std::move(object.error()));
  RecordReader r(value, "NativeCallScreenShareSource",
                 {"id", "kind", "name", "detail", "previewUrl"});
  NativeCallScreenShareSource source;
  source.id = r.field<std::string>("id");
  source.kind = r.field<std::string>("kind");
  source.name = r.field<std::string>("name");
  source.detail = r.field<std::optional<std::string>>("detail");
  source.previewUrl = r.field<std::optional<std::string>>("previewUrl");
  // As in the other readers, this is the only point where a failed field stops the record from
  // being returned; `answer_records` then puts its prefix before the text.
  if (auto done = r.finish(); !done)
    return fail(std::move(done.error()));
  return source;
}

}  // namespace lumo::record
