// Number texts, the camera tiles' written form, and the result records' readers and writers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "native/call/call_arguments.h"
#include "native/call/call_commands.h"
#include "native/call/call_numbers.h"
#include "native/call/call_results.h"

namespace lumo::native::call {
namespace {

using Json = lumo::Json;

// Pins the text of numbers sent as stage parameters: the fewest digits that still name the same
// double, never an exponent, and no fraction on whole values. So 1e21 is written out with all its
// zeros, 0.1 + 0.2 keeps its 17 significant digits, and negative zero keeps its sign.
TEST(CallNumbers, StageParametersArePlainShortestDecimals) {
  const std::vector<std::pair<double, std::string>> cases = {
      {10.5, "10.5"},         {0, "0"},     {640, "640"},
      {120, "120"},           {0.5, "0.5"}, {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},    {-0.0, "-0"}, {0.1 + 0.2, "0.30000000000000004"},
      {-1280.25, "-1280.25"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(plain_number_text(value), text) << value;
}

// Here a number has to look like a floating-point value, so 120 becomes "120.0" where the plain
// form gives "120". Size decides the notation: 9999999999999998.0 is still written out while 1e16
// takes an exponent, and 0.00001 is written out while 1e-6 takes one. Exponents carry no plus sign
// and no padding zero.
TEST(CallNumbers, FrameNumbersAreShortestJsonWithAFractionOrAnExponent) {
  const std::vector<std::pair<double, std::string>> cases = {
      {120, "120.0"},         {0, "0.0"},
      {-0.0, "-0.0"},         {10.5, "10.5"},
      {1e16, "1e16"},         {9999999999999998.0, "9999999999999998.0"},
      {1.5e16, "1.5e16"},     {1e21, "1e21"},
      {0.00001, "0.00001"},   {1e-6, "1e-6"},
      {1.25e-7, "1.25e-7"},   {0.1 + 0.2, "0.30000000000000004"},
      {-640.125, "-640.125"}, {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {5e-324, "5e-324"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(json_number_text(value), text) << value;
    // Reads back to the same double.
    EXPECT_EQ(Json::parse(text).get<double>(), value) << text;
  }
  // JSON has no form for NaN or infinity, so the result is empty rather than some substitute text.
  EXPECT_FALSE(json_number_text(std::nan("")));
  EXPECT_FALSE(json_number_text(std::numeric_limits<double>::infinity()));
}

// Returns a fresh, valid record on each call, so a test can change one field without touching the
// others. The name ends in a newline to make the writer escape something, and the microphone is
// set to false so that it differs from an unset one, which is written as null.
NativeCallCameraStageFrame tile() {
  return NativeCallCameraStageFrame{.participantIdentity = "echo",
                                    .x = 0,
                                    .y = 0,
                                    .width = 320,
                                    .height = 180,
                                    .viewportWidth = 1280,
                                    .viewportHeight = 800,
                                    .mirrored = false,
                                    .displayName = "Echo\n",
                                    .showDisplayName = true,
                                    .microphoneEnabled = false,
                                    .isSpeaking = true,
                                    .isSharingScreen = false,
                                    .recordingActive = true};
}

TEST(CameraStageFrames, WrittenWithAllFourteenKeysInOrder) {
  EXPECT_EQ(*write_camera_stage_frames({}), "[]");
  auto second = tile();
  // An unset microphone must keep its key and be written as null; dropping the key would break the
  // fixed set of fourteen.
  second.microphoneEnabled.reset();
  // Tells the two number forms apart: coordinates in this JSON read 1e21, not the long run of
  // zeros that plain_number_text gives.
  second.x = 1e21;
  EXPECT_EQ(*write_camera_stage_frames({tile(), second}),
            R"([{"participantIdentity":"echo","x":0.0,"y":0.0,"width":320.0,"height":180.0,)"
            R"("viewportWidth":1280.0,"viewportHeight":800.0,"mirrored":false,)"
            R"("displayName":"Echo\n","showDisplayName":true,"microphoneEnabled":false,)"
            R"("isSpeaking":true,"isSharingScreen":false,"recordingActive":true},)"
            R"({"participantIdentity":"echo","x":1e21,"y":0.0,"width":320.0,"height":180.0,)"
            R"("viewportWidth":1280.0,"viewportHeight":800.0,"mirrored":false,)"
            R"("displayName":"Echo\n","showDisplayName":true,"microphoneEnabled":null,)"
            R"("isSpeaking":true,"isSharingScreen":false,"recordingActive":true}])");
}

// A value that JSON cannot hold gives an error naming the field, not a null or a repaired string.
TEST(CameraStageFrames, ValuesJsonCannotCarryFailTheWriting) {
  auto infinite = tile();
  infinite.width = std::numeric_limits<double>::infinity();
  EXPECT_EQ(write_camera_stage_frames({infinite}).error(), "number `width` is not finite");
  auto broken = tile();
  broken.displayName = "\xFF";
  // The valid tile comes first to show that one bad tile fails the whole list; no partial array is
  // returned.
  EXPECT_EQ(write_camera_stage_frames({tile(), broken}).error(),
            "text `displayName` is not valid UTF-8");
}

TEST(CameraStageFrames, ReadFromObjectsOrArraysWithTheOptionalMicrophone) {
  // Whole numbers are accepted for the floating-point fields, an explicit null leaves the
  // microphone unset, and the key "unknown" is skipped without an error.
  const Json object = Json::parse(
      R"({"participantIdentity":"a","x":1,"y":2,"width":3,"height":4,"viewportWidth":5,)"
      R"("viewportHeight":6,"mirrored":true,"displayName":"A","showDisplayName":false,)"
      R"("microphoneEnabled":null,"isSpeaking":false,"isSharingScreen":false,)"
      R"("recordingActive":false,"unknown":[]})");
  auto read = record::read<NativeCallCameraStageFrame>(object);
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->microphoneEnabled);
  EXPECT_EQ(read->viewportHeight, 6);
  // The array form has no keys, so position alone decides the field: the values follow the written
  // key order, and the eleventh, true, is the microphone state. Reordering the record's fields
  // would change what such an array means.
  const Json array = Json::parse(R"(["a",1,2,3,4,5,6,true,"A",false,true,false,false,false])");
  auto from_array = record::read<NativeCallCameraStageFrame>(array);
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(from_array->microphoneEnabled, true);
  // Apart from the microphone state, both forms read the same record.
  from_array->microphoneEnabled.reset();
  // Comparing the written texts covers all fourteen fields at once.
  EXPECT_EQ(*write_camera_stage_frames({*read}), *write_camera_stage_frames({*from_array}));
}

// Only `type` and `participantIdentity` are given here; the other eight keys must still appear,
// each as null, so a consumer sees the same shape for every event.
TEST(CallEvents, WrittenWithTenKeysAndSpeakingAndMutedBeforeError) {
  auto event = record::read<NativeCallEvent>(
      Json::parse(R"({"type":"participantConnected","participantIdentity":"echo"})"));
  ASSERT_TRUE(event) << event.error();
  EXPECT_EQ(to_json(*event).dump(),
            R"({"type":"participantConnected","participantIdentity":"echo",)"
            R"("participantName":null,"trackSid":null,"trackKind":null,"source":null,)"
            R"("isSpeaking":null,"isMuted":null,"error":null,"reason":null})");

  // The library writes "error" and "reason" before the two flags; the order is ours.
  auto full = record::read<NativeCallEvent>(Json::parse(
      R"({"type":"disconnected","participantIdentity":"","participantName":"N","trackSid":"T",)"
      R"("trackKind":"audio","source":"microphone","error":"e","reason":"client_initiated",)"
      R"("isSpeaking":false,"isMuted":true,"later":1})"));
  ASSERT_TRUE(full) << full.error();
  // An empty identity stays an empty string and does not turn into null, while the unrecognised
  // key "later" is dropped.
  EXPECT_EQ(to_json(*full).dump(),
            R"({"type":"disconnected","participantIdentity":"","participantName":"N",)"
            R"("trackSid":"T","trackKind":"audio","source":"microphone","isSpeaking":false,)"
            R"("isMuted":true,"error":"e","reason":"client_initiated"})");
}

// The error texts are compared in full, so their wording is part of the contract. Values are not
// converted: the string "true" is refused for a boolean. Unlike camera tiles, an event is not
// accepted in array form.
TEST(CallEvents, ReadingFailures) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"participantIdentity":"echo"})", "missing field `type`"},
      {R"({"type":"trackMuted","isMuted":"true"})",
       "invalid type: string \"true\", expected a boolean"},
      {R"({"type":7})", "invalid type: integer `7`, expected a string"},
      {R"(["trackMuted"])", "invalid type: sequence, expected struct NativeCallEvent"},
      {"null", "invalid type: null, expected struct NativeCallEvent"},
  };
  for (const auto& [text, error] : cases) {
    auto read = record::read<NativeCallEvent>(Json::parse(text));
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), error) << text;
  }
  // Null is refused for the event as a whole but accepted for an optional field, where it reads as
  // unset.
  auto null_muted =
      record::read<NativeCallEvent>(Json::parse(R"({"type":"trackMuted","isMuted":null})"));
  ASSERT_TRUE(null_muted);
  EXPECT_EQ(to_json(*null_muted)["isMuted"], nullptr);
}

TEST(CallDevicesAndSources, AbsentOptionalsAreWrittenAsNull) {
  // The selected input device is missing and the selected output device is null, yet both come out
  // as null. The two lists are given in reverse to show that the written order does not depend on
  // the input.
  auto devices = record::read<NativeCallAudioDevices>(
      Json::parse(R"({"outputDevices":[{"id":"o","label":"Out","extra":1}],"inputDevices":[],)"
                  R"("selectedOutputDeviceId":null})"));
  ASSERT_TRUE(devices) << devices.error();
  EXPECT_EQ(to_json(*devices).dump(),
            R"({"inputDevices":[],"outputDevices":[{"id":"o","label":"Out"}],)"
            R"("selectedInputDeviceId":null,"selectedOutputDeviceId":null})");
  // An error inside a nested device surfaces with the field name alone, without saying which list
  // or entry it came from.
  EXPECT_EQ(record::read<NativeCallAudioDevices>(
                Json::parse(R"({"inputDevices":[{"id":"i"}],"outputDevices":[]})"))
                .error(),
            "missing field `label`");

  auto sources = record::read<std::vector<NativeCallScreenShareSource>>(
      Json::parse(R"([{"name":"桌面","kind":"display","id":"display-1","detail":"1920 x 1080"}])"));
  ASSERT_TRUE(sources) << sources.error();
  EXPECT_EQ(to_json(*sources).dump(),
            R"([{"id":"display-1","kind":"display","name":"桌面","detail":"1920 x 1080",)"
            R"("previewUrl":null}])");
  // The first entry has no `detail` and is fine, because that field is optional; the second has no
  // `name`, and that fails the whole list.
  EXPECT_EQ(record::read<std::vector<NativeCallScreenShareSource>>(
                Json::parse(R"([{"id":"display-1","kind":"display","name":"桌面"},)"
                            R"({"id":"window-2","kind":"window"}])"))
                .error(),
            "missing field `name`");
}

// Width and height are integers in this record, so they are written as 640 and 360, without the
// ".0" that a camera tile's sizes get.
TEST(CallVideoFrames, WrittenInDeclarationOrder) {
  const NativeCallVideoFrame frame{.trackSid = "TR_1",
                                   .participantIdentity = "echo",
                                   .source = "camera",
                                   .width = 640,
                                   .height = 360,
                                   .dataUrl = "data:image/png;base64,AA=="};
  EXPECT_EQ(to_json(frame).dump(),
            R"({"trackSid":"TR_1","participantIdentity":"echo","source":"camera","width":640,)"
            R"("height":360,"dataUrl":"data:image/png;base64,AA=="})");
}

// An unset value and an empty string must stay distinguishable: the first is None, the second
// Some("").
TEST(JoinLine, OptionalValuesInTheirDebugForm) {
  EXPECT_EQ(option_text(std::optional<bool>()), "None");
  EXPECT_EQ(option_text(std::optional<bool>(false)), "Some(false)");
  EXPECT_EQ(option_text(std::optional<std::string>()), "None");
  EXPECT_EQ(option_text(std::optional<std::string>("")), "Some(\"\")");
  EXPECT_EQ(option_text(std::optional<std::string>("a\"b\\c\n")), R"(Some("a\"b\\c\n"))");
  EXPECT_EQ(option_text(std::optional<std::string>(std::string("\t\r\0\x1b\x7f 名", 9))),
            R"(Some("\t\r\0\u{1b}\u{7f} 名"))");
}

}  // namespace
}  // namespace lumo::native::call
