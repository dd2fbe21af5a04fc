/*
 * Converts the protocol records to and from JSON. Each payload has one write template, which its
 * two to_json overloads instantiate for plain and for ordered JSON, so both flavours carry the
 * same keys. Reading goes through from_json, which throws nlohmann exceptions on a missing
 * required key or a wrong type. The camera stage frame takes its own route: its fields are checked
 * one by one by get_number, get_flag and get_text, whose messages read_camera_stage_frames hands
 * on as error text.
 */
#include "protocol/records.h"

namespace lumo::call_core::protocol {
namespace {

using nlohmann::json;

template <class J, class T>
void put_optional(J& j, const char* key, const std::optional<T>& value) {
  // Tests presence, not the value: an optional holding false or an empty text is still written.
  if (value) {
    j[key] = *value;
  }
}

template <class T>
void get_optional(const json& j, const char* key, std::optional<T>& value) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) {
    // Clearing matters when v is reused, since an old value would otherwise survive a missing key.
    value.reset();
  } else {
    // Throws when a value is present but of another type; only absent and null count as no value.
    value = it->get<T>();
  }
}

double get_number(const json& j, const char* key) {
  // at() throws by itself when the key is missing, so the check below deals only with a wrong
  // type.
  const auto& value = j.at(key);
  // Integers and floating-point numbers both pass, so 3 reads as 3.0, while "3" is refused with a
  // message naming the key.
  if (!value.is_number()) {
    throw json::type_error::create(302, std::string("\"") + key + "\" must be a number", &value);
  }
  return value.get<double>();
}

bool get_flag(const json& j, const char* key) {
  const auto& value = j.at(key);
  if (!value.is_boolean()) {
    throw json::type_error::create(302, std::string("\"") + key + "\" must be a boolean", &value);
  }
  return value.get<bool>();
}

std::string get_text(const json& j, const char* key) {
  const auto& value = j.at(key);
  if (!value.is_string()) {
    throw json::type_error::create(302, std::string("\"") + key + "\" must be a string", &value);
  }
  return value.get<std::string>();
}

// Writers for both JSON flavours; answers use the ordered one, so keys keep this order.
template <class J>
void write(J& j, const NativeCallCoreAudioDevicePayload& v) {
  // A braced list of pairs that each start with a text becomes a JSON object, not an array.
  j = J{{"id", v.id}, {"label", v.label}};
}

template <class J>
void write(J& j, const NativeCallCoreAudioDevicesPayload& v) {
  // Starting from an empty object drops whatever j held, so a key left out by put_optional cannot
  // linger from earlier content.
  j = J::object();
  // Each element is converted by the to_json overload for the same JSON flavour; an empty vector
  // becomes [].
  j["inputDevices"] = v.inputDevices;
  j["outputDevices"] = v.outputDevices;
  put_optional(j, "selectedInputDeviceId", v.selectedInputDeviceId);
  put_optional(j, "selectedOutputDeviceId", v.selectedOutputDeviceId);
}

template <class J>
void write(J& j, const NativeCallCoreScreenShareSourcePayload& v) {
  j = J::object();
  j["id"] = v.id;
  j["kind"] = v.kind;
  j["name"] = v.name;
  put_optional(j, "detail", v.detail);
  put_optional(j, "previewUrl", v.previewUrl);
}

template <class J>
void write(J& j, const NativeCallCoreEventPayload& v) {
  j = J::object();
  // The one key present in every event; the rest appear only when set, as in
  // {"type":"x","isMuted":false}.
  j["type"] = v.type;
  put_optional(j, "participantIdentity", v.participantIdentity);
  put_optional(j, "participantName", v.participantName);
  put_optional(j, "trackSid", v.trackSid);
  put_optional(j, "trackKind", v.trackKind);
  put_optional(j, "source", v.source);
  put_optional(j, "error", v.error);
  put_optional(j, "reason", v.reason);
  put_optional(j, "isSpeaking", v.isSpeaking);
  put_optional(j, "isMuted", v.isMuted);
}

}  // namespace

void to_json(json& j, const NativeCallCoreAudioDevicePayload& v) {
  write(j, v);
}
void to_json(nlohmann::ordered_json& j, const NativeCallCoreAudioDevicePayload& v) {
  write(j, v);
}
void from_json(const json& j, NativeCallCoreAudioDevicePayload& v) {
  // Fields are assigned as they are read, so a throw on "label" leaves v with the new id and the
  // old label.
  v.id = j.at("id").get<std::string>();
  v.label = j.at("label").get<std::string>();
}

void to_json(json& j, const NativeCallCoreAudioDevicesPayload& v) {
  write(j, v);
}
void to_json(nlohmann::ordered_json& j, const NativeCallCoreAudioDevicesPayload& v) {
  write(j, v);
}
void from_json(const json& j, NativeCallCoreAudioDevicesPayload& v) {
  // A missing, null or non-array list throws; only an empty array stands for no devices.
  v.inputDevices = j.at("inputDevices").get<std::vector<NativeCallCoreAudioDevicePayload>>();
  v.outputDevices = j.at("outputDevices").get<std::vector<NativeCallCoreAudioDevicePayload>>();
  get_optional(j, "selectedInputDeviceId", v.selectedInputDeviceId);
  get_optional(j, "selectedOutputDeviceId", v.selectedOutputDeviceId);
}

void to_json(json& j, const NativeCallCoreScreenShareSourcePayload& v) {
  write(j, v);
}
void to_json(nlohmann::ordered_json& j, const NativeCallCoreScreenShareSourcePayload& v) {
  write(j, v);
}
void from_json(const json& j, NativeCallCoreScreenShareSourcePayload& v) {
  v.id = j.at("id").get<std::string>();
  v.kind = j.at("kind").get<std::string>();
  v.name = j.at("name").get<std::string>();
  get_optional(j, "detail", v.detail);
  get_optional(j, "previewUrl", v.previewUrl);
}

void to_json(json& j, const NativeCallCoreEventPayload& v) {
  write(j, v);
}
void to_json(nlohmann::ordered_json& j, const NativeCallCoreEventPayload& v) {
  write(j, v);
}
void from_json(const json& j, NativeCallCoreEventPayload& v) {
  v.type = j.at("type").get<std::string>();
  get_optional(j, "participantIdentity", v.participantIdentity);
  get_optional(j, "participantName", v.participantName);
  get_optional(j, "trackSid", v.trackSid);
  get_optional(j, "trackKind", v.trackKind);
  get_optional(j, "source", v.source);
  get_optional(j, "error", v.error);
  get_optional(j, "reason", v.reason);
  get_optional(j, "isSpeaking", v.isSpeaking);
  get_optional(j, "isMuted", v.isMuted);
}

void to_json(json& j, const NativeCallCoreCameraStageFrame& v) {
  // Uses plain json, which sorts its keys, so the order of this list does not show in the dumped
  // text.
  j = json{{"participantIdentity", v.participantIdentity},
           {"x", v.x},
           {"y", v.y},
           {"width", v.width},
           {"height", v.height},
           {"viewportWidth", v.viewportWidth},
           {"viewportHeight", v.viewportHeight},
           {"mirrored", v.mirrored},
           {"displayName", v.displayName},
           {"showDisplayName", v.showDisplayName},
           {"isSpeaking", v.isSpeaking},
           {"isSharingScreen", v.isSharingScreen},
           {"recordingActive", v.recordingActive}};
  put_optional(j, "microphoneEnabled", v.microphoneEnabled);
}
void from_json(const json& j, NativeCallCoreCameraStageFrame& v) {
  // Checked first so that an element such as 5 is described as a bad frame, not as a failed key
  // lookup.
  if (!j.is_object()) {
    throw json::type_error::create(302, "camera stage frame must be an object", &j);
  }
  // The first unusable field in this order decides the message: with both "x" and "mirrored"
  // wrong, only "x" is reported.
  v.participantIdentity = get_text(j, "participantIdentity");
  v.x = get_number(j, "x");
  v.y = get_number(j, "y");
  v.width = get_number(j, "width");
  v.height = get_number(j, "height");
  v.viewportWidth = get_number(j, "viewportWidth");
  v.viewportHeight = get_number(j, "viewportHeight");
  v.mirrored = get_flag(j, "mirrored");
  v.displayName = get_text(j, "displayName");
  v.showDisplayName = get_flag(j, "showDisplayName");
  if (const auto it = j.find("microphoneEnabled"); it == j.end() || it->is_null()) {
    v.microphoneEnabled.reset();
  } else {
    // get_flag replaces get_optional here so that a wrong type names the key, as for the other
    // fields.
    v.microphoneEnabled = get_flag(j, "microphoneEnabled");
  }
  v.isSpeaking = get_flag(j, "isSpeaking");
  v.isSharingScreen = get_flag(j, "isSharingScreen");
  v.recordingActive = get_flag(j, "recordingActive");
}

}  // namespace lumo::call_core::protocol
