// The thirteen commands through the real dispatcher onto the echoing stub library: what each
// sends across the C boundary, what is refused before its body runs, the log lines, and how the
// library's results and failures reach the page.
#include <gtest/gtest.h>

#include <algorithm>

#include "call_test_support.h"
#include "lib/dispatcher.h"
#include "log_capture.h"
#include "native/call/call_commands.h"
#include "native/call/call_request.h"

namespace lumo::native::call {
namespace {

using call_core::testing::FakeWindows;
using call_core::testing::stub_path;
using call_core::testing::StubProbe;
using call_core::testing::TestChannel;
using window::testing::LogCapture;

// Wires the command table to a real dispatcher, with fake windows and a channel onto a stub
// library chosen by name. Tests send a payload through call() and then ask probe() what arrived at
// the library.
class CallCommands : public ::testing::Test {
 protected:
  // In the initialiser list the name stub means the parameter, so the channel gets its path
  // independently of the member.
  explicit CallCommands(const std::string& stub = "echo") : stub(stub), test(stub_path(stub)) {}

  void SetUp() override {
    auto table = std::make_shared<lib::CommandTable>();
    ASSERT_TRUE(table->add_all(call_commands(CallBackend{
        .windows = [](const framework::AppHandle&) { return std::make_unique<FakeWindows>(); },
        .channel = test.channel(),
    })));
    // Asynchronous commands run at once on the calling thread.
    dispatcher = std::make_unique<lib::Dispatcher>(table, framework::AppHandle{},
                                                   [](std::function<void()> task) { task(); });
    // Loads the echo stub, so that the probe can find it.
    if (stub == "echo") {
      // This sends a real "leave" to the stub, so tests must take call counts and start log
      // captures afterwards and not assume a fresh library.
      ASSERT_TRUE(call("native_call_leave", Json::object()));
    }
  }

  // Hands a request to the dispatcher the way a page would and returns the answer. The window name
  // is used as the label of the calling window, which the stage commands pass on to the library.
  lib::CommandResult call(const std::string& name, const Json& payload,
                          const std::string& window = "main") {
    // Can be read straight after handle() only because the dispatcher was given an executor that
    // runs tasks at once. With a real background executor it could still be empty here.
    std::optional<lib::CommandResult> outcome;
    const bool handled = dispatcher->handle(
        {name, payload, false, {window, window, "app://localhost/index.html", true}},
        [&](lib::CommandResult result) { outcome = std::move(result); });
    EXPECT_TRUE(handled) << name;
    EXPECT_TRUE(outcome.has_value()) << name;
    // A missing answer is already recorded as a test failure above; returning an error as well
    // keeps the caller from reading an empty optional.
    return outcome ? std::move(*outcome) : fail(lib::CommandError("no answer"));
  }

  // Looks at the echo stub whatever stub the fixture was built with, so it suits only fixtures
  // that have loaded "echo".
  [[nodiscard]] StubProbe probe() const { return StubProbe(stub_path("echo")); }

  std::string stub;
  TestChannel test;
  // Members are destroyed in reverse order, so the dispatcher goes before the test channel its
  // commands were built on.
  std::unique_ptr<lib::Dispatcher> dispatcher;
};

// Window pointers cross the boundary as decimal text: 0x1234 is sent as "4660" and 0x5678 as
// "22136". The cases expect the first for "main" and the second for "call-share-members".
const std::string kMain = std::to_string(0x1234);
const std::string kMembers = std::to_string(0x5678);

// Runs each case through the dispatcher and compares what the stub received. Keys a command does
// not know, such as "extra" or "other", must not be passed on.
TEST_F(CallCommands, EachCommandSendsItsMethodAndParameters) {
  struct Case {
    std::string command;
    // A structured argument may come as an object keyed by field or as an array in field order:
    // {"window-3", "window"} must arrive as sourceId "window-3" and sourceKind "window".
    Json payload;
    // Matters for the stage commands: the caller's label is sent as windowLabel and decides which
    // window pointer goes along. A null or absent stage frame sends the label alone, while an
    // empty camera list still sends the pointer.
    std::string window;
    std::string method;
    // Every value is a string, flags and numbers included: true goes out as "true" and 10.5 as
    // "10.5". The camera frames travel as one string of JSON.
    Json params;
  };
  // Leaves out microphoneEnabled, which must appear as null in the text sent. Whole numbers are
  // given on purpose: inside the camera JSON 120 becomes 120.0, whereas the presentation frame
  // writes 640 without a fraction.
  const Json camera_frame = {{"participantIdentity", "agent"},
                             {"x", 0},
                             {"y", 10.5},
                             {"width", 120},
                             {"height", 90},
                             {"viewportWidth", 1280},
                             {"viewportHeight", 800},
                             {"mirrored", true},
                             {"displayName", "Agent \"A\""},
                             {"showDisplayName", false},
                             {"isSpeaking", false},
                             {"isSharingScreen", true},
                             {"recordingActive", false}};
  // For join, a null or absent flag is sent as "false", a null name is left out, and an empty
  // identity is kept as an empty string. The token " t " keeps its spaces. The presentation
  // numbers never use an exponent: 1e21 is written out in 22 digits, 1e-7 becomes "0.0000001", and
  // negative zero keeps its sign as "-0".
  const std::vector<Case> cases = {
      {"native_call_join",
       {{"input",
         {{"livekitUrl", "sim://r"},
          {"token", " t "},
          {"microphoneEnabled", nullptr},
          {"cameraEnabled", true},
          {"participantIdentity", ""},
          {"participantName", nullptr},
          {"extra", 1}}}},
       "main",
       "join",
       {{"livekitUrl", "sim://r"},
        {"token", " t "},
        {"microphoneEnabled", "false"},
        {"cameraEnabled", "true"},
        {"participantIdentity", ""}}},
      {"native_call_join",
       {{"input", {"sim://r", "t", true, false, "agent", "Agent"}}},
       "main",
       "join",
       {{"livekitUrl", "sim://r"},
        {"token", "t"},
        {"microphoneEnabled", "true"},
        {"cameraEnabled", "false"},
        {"participantIdentity", "agent"},
        {"participantName", "Agent"}}},
      {"native_call_join",
       {{"input", {{"livekitUrl", ""}, {"token", ""}}}},
       "main",
       "join",
       {{"livekitUrl", ""},
        {"token", ""},
        {"microphoneEnabled", "false"},
        {"cameraEnabled", "false"}}},
      {"native_call_leave", Json::object(), "main", "leave", Json::object()},
      {"native_call_set_microphone_enabled",
       {{"enabled", true}},
       "main",
       "setMicrophoneEnabled",
       {{"enabled", "true"}}},
      {"native_call_set_camera_enabled",
       {{"enabled", false}, {"other", "x"}},
       "widget",
       "setCameraEnabled",
       {{"enabled", "false"}}},
      {"native_call_set_screen_share_enabled",
       {{"enabled", false}, {"source", {{"id", "display-1"}, {"kind", "display"}}}},
       "main",
       "setScreenShareEnabled",
       {{"enabled", "false"}, {"sourceId", "display-1"}, {"sourceKind", "display"}}},
      {"native_call_set_screen_share_enabled",
       {{"enabled", true}, {"source", {"window-3", "window"}}},
       "main",
       "setScreenShareEnabled",
       {{"enabled", "true"}, {"sourceId", "window-3"}, {"sourceKind", "window"}}},
      {"native_call_set_screen_share_enabled",
       {{"enabled", true}, {"source", nullptr}},
       "main",
       "setScreenShareEnabled",
       {{"enabled", "true"}}},
      {"native_call_list_screen_share_sources", Json::object(), "main", "listScreenShareSources",
       Json::object()},
      {"native_call_list_audio_devices", Json::object(), "main", "listAudioDevices",
       Json::object()},
      {"native_call_set_audio_input_device",
       {{"deviceId", ""}},
       "main",
       "setAudioInputDevice",
       {{"deviceId", ""}}},
      {"native_call_set_audio_output_device",
       {{"deviceId", "null-sink"}},
       "main",
       "setAudioOutputDevice",
       {{"deviceId", "null-sink"}}},
      {"native_call_drain_events", Json::object(), "main", "drainEvents", Json::object()},
      {"native_call_set_presentation_stage_frame",
       {{"frame",
         {{"x", 10.5},
          {"y", 0},
          {"width", 640},
          {"height", 360},
          {"viewportWidth", 1280},
          {"viewportHeight", 800}}}},
       "main",
       "setPresentationStageFrame",
       {{"windowLabel", "main"},
        {"x", "10.5"},
        {"y", "0"},
        {"width", "640"},
        {"height", "360"},
        {"viewportWidth", "1280"},
        {"viewportHeight", "800"},
        {"nsWindowPtr", kMain}}},
      {"native_call_set_presentation_stage_frame",
       {{"frame", {1e21, 1e-7, -0.0, 2.5, 1, 1}}},
       "call-share-members",
       "setPresentationStageFrame",
       {{"windowLabel", "call-share-members"},
        {"x", "1000000000000000000000"},
        {"y", "0.0000001"},
        {"width", "-0"},
        {"height", "2.5"},
        {"viewportWidth", "1"},
        {"viewportHeight", "1"},
        {"nsWindowPtr", kMembers}}},
      {"native_call_set_presentation_stage_frame",
       {{"frame", nullptr}},
       "main",
       "setPresentationStageFrame",
       {{"windowLabel", "main"}}},
      {"native_call_set_presentation_stage_frame",
       Json::object(),
       "main",
       "setPresentationStageFrame",
       {{"windowLabel", "main"}}},
      {"native_call_set_camera_stage_frames",
       {{"frames", Json::array()}},
       "call-share-members",
       "setCameraStageFrames",
       {{"windowLabel", "call-share-members"}, {"frames", "[]"}, {"nsWindowPtr", kMembers}}},
      {"native_call_set_camera_stage_frames",
       {{"frames", {camera_frame}}},
       "main",
       "setCameraStageFrames",
       {{"windowLabel", "main"},
        {"frames",
         R"([{"participantIdentity":"agent","x":0.0,"y":10.5,"width":120.0,"height":90.0,)"
         R"("viewportWidth":1280.0,"viewportHeight":800.0,"mirrored":true,)"
         R"("displayName":"Agent \"A\"","showDisplayName":false,"microphoneEnabled":null,)"
         R"("isSpeaking":false,"isSharingScreen":true,"recordingActive":false}])"},
        {"nsWindowPtr", kMain}}},
  };
  const auto stub = probe();
  for (const auto& c : cases) {
    // Names the command and payload in any failure, since one command appears in several cases.
    SCOPED_TRACE(c.command + " " + c.payload.dump());
    auto answer = call(c.command, c.payload, c.window);
    // Stops at the first refusal, because last_command() would then still show the previous case
    // and give a misleading comparison.
    ASSERT_TRUE(answer) << answer.error().value.dump();
    const auto sent = stub.last_command();
    EXPECT_EQ(sent["method"], c.method);
    // The key order of what goes to the call library is free: compare by key.
    EXPECT_EQ(nlohmann::json(sent["params"]), nlohmann::json(c.params));
  }
}

TEST_F(CallCommands, AnswersAreNullOrTheExecutablesRecords) {
  const auto stub = probe();
  // Commands answering null drop the library's result (the echo stub answers the command).
  EXPECT_EQ(call("native_call_set_microphone_enabled", {{"enabled", true}})->dump(), "null");

  // The unknown key "later" must be dropped, so a library that adds fields does not change what
  // the page receives.
  stub.set_next_result(R"([{"type":"participantConnected","participantIdentity":"echo",)"
                       R"("later":{"added":1}}])");
  auto events = call("native_call_drain_events", Json::object());
  ASSERT_TRUE(events);
  // Optional fields the library left out are filled in as null, so the page sees the same ten keys
  // for each event.
  const Json expected_event = {{"type", "participantConnected"},
                               {"participantIdentity", "echo"},
                               {"participantName", nullptr},
                               {"trackSid", nullptr},
                               {"trackKind", nullptr},
                               {"source", nullptr},
                               {"isSpeaking", nullptr},
                               {"isMuted", nullptr},
                               {"error", nullptr},
                               {"reason", nullptr}};
  // Json::array is spelled out because a braced list with a single element could also be read as a
  // plain copy of that element.
  EXPECT_EQ(*events, Json::array({expected_event}));
  // The prepared result served one call only; the second drain is back to an empty list.
  EXPECT_EQ(call("native_call_drain_events", Json::object())->dump(), "[]");

  stub.set_next_result(R"({"inputDevices":[{"id":"mic","label":"Mic"}],"outputDevices":[],)"
                       R"("selectedInputDeviceId":"mic","selectedOutputDeviceId":null})");
  // Here every field was supplied, so the answer equals the library's text, with the null output
  // device kept as null.
  EXPECT_EQ(*call("native_call_list_audio_devices", Json::object()),
            Json::parse(R"({"inputDevices":[{"id":"mic","label":"Mic"}],"outputDevices":[],)"
                        R"("selectedInputDeviceId":"mic","selectedOutputDeviceId":null})"));

  stub.set_next_result(R"([{"id":"display-1","kind":"display","name":"桌面",)"
                       R"("detail":"1920 x 1080"}])");
  // The source came without previewUrl, which must be added as null; the other fields pass
  // through, including the text outside ASCII.
  EXPECT_EQ(*call("native_call_list_screen_share_sources", Json::object()),
            Json::parse(R"([{"id":"display-1","kind":"display","name":"桌面",)"
                        R"("detail":"1920 x 1080","previewUrl":null}])"));

  // Never reaches the library.
  const int calls = stub.calls();
  // This command answers an empty list by itself. The unchanged call count proves it, as an empty
  // list from the library would look the same.
  EXPECT_EQ(call("native_call_drain_video_frames", Json::object())->dump(), "[]");
  EXPECT_EQ(stub.calls(), calls);
}

// The library call itself succeeds in these cases; it is the conversion of its JSON that fails.
// The error must say which kind of response was unreadable and then why.
TEST_F(CallCommands, ResultsThatDoNotReadFailWithTheCommandsPrefix) {
  struct Case {
    std::string command;
    std::string result;
    std::string error;
  };
  // Values are not converted to fit: the string "true" is no boolean. A result struct must be an
  // object, so "[[],[]]" is refused for the audio devices even though command arguments may be
  // given as arrays. A null result is not taken for an empty list of events.
  const std::vector<Case> cases = {
      {"native_call_drain_events", "null",
       "invalid native call events response: invalid type: null, expected a sequence"},
      {"native_call_drain_events", R"([{"participantIdentity":"echo"}])",
       "invalid native call events response: missing field `type`"},
      {"native_call_drain_events", R"([{"type":"trackMuted","isMuted":"true"}])",
       "invalid native call events response: invalid type: string \"true\", expected a boolean"},
      {"native_call_list_screen_share_sources", R"([{"id":"window-1","kind":"window"}])",
       "invalid native call screen share sources response: missing field `name`"},
      {"native_call_list_audio_devices", R"({"inputDevices":[]})",
       "invalid native call audio devices response: missing field `outputDevices`"},
      {"native_call_list_audio_devices", "[[],[]]",
       "invalid native call audio devices response: invalid type: sequence, expected struct "
       "NativeCallAudioDevices"},
  };
  const auto stub = probe();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.result);
    // Prepared anew for each case, because a prepared result is used up by a single call.
    stub.set_next_result(c.result);
    auto answer = call(c.command, Json::object());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().value, c.error);
  }
}

// Arguments are checked while they are being read, so a refusal must come before both the log line
// and the library call. The errors name the argument and the command as well as the reason.
TEST_F(CallCommands, BadArgumentsAreRefusedBeforeTheBodyRuns) {
  struct Case {
    std::string command;
    Json payload;
    std::string error;
  };
  // Has five of the six fields; only viewportHeight is missing, so the error can name no other.
  const Json frame = {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}, {"viewportWidth", 5}};
  // An absent argument and an absent field inside it give different texts: no "input" at all is a
  // missing required key, while an empty input reports livekitUrl. An array must have the full
  // length, so {"u", "t"} fails with length 2 against 6 elements. Nothing is coerced, neither
  // "true" or 1 to a boolean nor "6" to a number, and a plain enabled flag refuses the null that
  // join accepts.
  const std::vector<Case> cases = {
      {"native_call_join",
       {{"input", {{"token", "t"}}}},
       "invalid args `input` for command `native_call_join`: missing field `livekitUrl`"},
      {"native_call_join",
       {{"input", Json::object()}},
       "invalid args `input` for command `native_call_join`: missing field `livekitUrl`"},
      {"native_call_join",
       {{"input", {{"livekitUrl", "u"}, {"token", "t"}, {"microphoneEnabled", "true"}}}},
       "invalid args `input` for command `native_call_join`: invalid type: string \"true\", "
       "expected a boolean"},
      {"native_call_join",
       {{"input", {"u", "t"}}},
       "invalid args `input` for command `native_call_join`: invalid length 2, expected struct "
       "NativeCallJoinInput with 6 elements"},
      {"native_call_join", Json::object(),
       "invalid args `input` for command `native_call_join`: command native_call_join missing "
       "required key input"},
      {"native_call_set_microphone_enabled",
       {{"enabled", "true"}},
       "invalid args `enabled` for command `native_call_set_microphone_enabled`: invalid type: "
       "string \"true\", expected a boolean"},
      {"native_call_set_camera_enabled",
       {{"enabled", nullptr}},
       "invalid args `enabled` for command `native_call_set_camera_enabled`: invalid type: null, "
       "expected a boolean"},
      {"native_call_set_screen_share_enabled",
       {{"enabled", true}, {"source", {{"id", "d"}}}},
       "invalid args `source` for command `native_call_set_screen_share_enabled`: missing field "
       "`kind`"},
      {"native_call_set_audio_input_device",
       {{"deviceId", 3}},
       "invalid args `deviceId` for command `native_call_set_audio_input_device`: invalid type: "
       "integer `3`, expected a string"},
      {"native_call_set_presentation_stage_frame",
       {{"frame", frame}},
       "invalid args `frame` for command `native_call_set_presentation_stage_frame`: missing "
       "field `viewportHeight`"},
      {"native_call_set_presentation_stage_frame",
       {{"frame", {1, 2, 3, 4, 5, "6"}}},
       "invalid args `frame` for command `native_call_set_presentation_stage_frame`: invalid "
       "type: string \"6\", expected f64"},
      {"native_call_set_camera_stage_frames", Json::object(),
       "invalid args `frames` for command `native_call_set_camera_stage_frames`: command "
       "native_call_set_camera_stage_frames missing required key frames"},
      {"native_call_set_camera_stage_frames",
       {{"frames",
         {{{"participantIdentity", "a"},
           {"x", 0},
           {"y", 0},
           {"width", 1},
           {"height", 1},
           {"viewportWidth", 1},
           {"viewportHeight", 1},
           {"mirrored", 1},
           {"displayName", "A"},
           {"showDisplayName", true},
           {"isSpeaking", false},
           {"isSharingScreen", false},
           {"recordingActive", false}}}}},
       "invalid args `frames` for command `native_call_set_camera_stage_frames`: invalid type: "
       "integer `1`, expected a boolean"},
  };
  LogCapture log;
  const auto stub = probe();
  // Setup has already called the library, so the check compares against this count rather than
  // against zero.
  const int calls = stub.calls();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.payload.dump());
    auto answer = call(c.command, c.payload);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().value, c.error);
  }
  // Checked once after the loop: a single case that got through would raise the count.
  EXPECT_EQ(stub.calls(), calls);
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(CallCommands, EachCommandWritesItsLineAndTheTokenNeverAppears) {
  // Starts after setup, so the "leave" sent there is not among the captured messages.
  LogCapture log;
  const std::string token = "secret-token-value";
  ASSERT_TRUE(call("native_call_join", {{"input",
                                         {{"livekitUrl", "sim://e2e"},
                                          {"token", token},
                                          {"microphoneEnabled", true},
                                          {"participantIdentity", "a\"b\\c\n\x01"},
                                          {"participantName", "名字"}}}}));
  // The token consists of an ideographic space, a space and a tab. It must be logged as
  // token_provided=false, so blank is judged by Unicode white space and not by ASCII alone.
  ASSERT_TRUE(
      call("native_call_join",
           {{"input", {{"livekitUrl", "u"}, {"token", "\u3000 \t"}, {"cameraEnabled", false}}}}));
  ASSERT_TRUE(call("native_call_leave", Json::object()));
  ASSERT_TRUE(call("native_call_set_microphone_enabled", {{"enabled", false}}));
  ASSERT_TRUE(call("native_call_set_camera_enabled", {{"enabled", true}}));
  ASSERT_TRUE(call("native_call_set_screen_share_enabled",
                   {{"enabled", true}, {"source", {"display-1", "display"}}}));
  ASSERT_TRUE(call("native_call_list_screen_share_sources", Json::object()));
  ASSERT_TRUE(call("native_call_list_audio_devices", Json::object()));
  ASSERT_TRUE(call("native_call_set_audio_input_device", {{"deviceId", "mic 1"}}));
  ASSERT_TRUE(call("native_call_set_audio_output_device", {{"deviceId", ""}}));
  // Both drain commands must succeed without writing a line, so nothing stands between the output
  // device and the stage frame in the expected list.
  ASSERT_TRUE(call("native_call_drain_events", Json::object()));
  ASSERT_TRUE(call("native_call_drain_video_frames", Json::object()));
  ASSERT_TRUE(call("native_call_set_presentation_stage_frame", {{"frame", nullptr}}));
  ASSERT_TRUE(call("native_call_set_presentation_stage_frame", {{"frame", {0, 0, 1, 1, 1, 1}}}));
  // Also writes no line. It is the last command sent, which the check of the stub at the end
  // relies on.
  ASSERT_TRUE(call("native_call_set_camera_stage_frames", {{"frames", Json::array()}}));

  // Fifteen calls give twelve lines, as the two drains and the camera frames stay silent. Optional
  // join values are shown as Some(...) or None, so the log tells a flag that was not given from
  // one set to false, although the library gets "false" for both.
  const std::vector<std::string> expected = {
      "[NativeCall] join requested livekit_url=sim://e2e microphone_enabled=Some(true) "
      "camera_enabled=None participant_identity=Some(\"a\\\"b\\\\c\\n\\u{1}\") "
      "participant_name=Some(\"名字\") token_provided=true",
      "[NativeCall] join requested livekit_url=u microphone_enabled=None "
      "camera_enabled=Some(false) participant_identity=None participant_name=None "
      "token_provided=false",
      "[NativeCall] leave requested",
      "[NativeCall] set microphone requested enabled=false",
      "[NativeCall] set camera requested enabled=true",
      "[NativeCall] set screen share requested enabled=true",
      "[NativeCall] list screen share sources requested",
      "[NativeCall] list audio devices requested",
      "[NativeCall] set input device requested device_id=mic 1",
      "[NativeCall] set output device requested device_id=",
      "[NativeCall] set presentation stage frame requested has_frame=false",
      "[NativeCall] set presentation stage frame requested has_frame=true",
  };
  EXPECT_EQ(log.messages(), expected);
  // The exact comparison above already rules the token out; this states the rule on its own, so it
  // still holds if someone updates the expected texts.
  for (const auto& line : log.messages())
    EXPECT_EQ(line.find(token), std::string::npos) << line;
  // Sent unchanged all the same.
  EXPECT_EQ(probe().last_command()["method"], "setCameraStageFrames");
}

// Uses another stub, so the base setup skips its opening "leave" and the first command a test
// sends is the first this channel carries.
class FailingCallCommands : public CallCommands {
 protected:
  FailingCallCommands() : CallCommands("numeric_error") {}
};

TEST_F(FailingCallCommands, ARefusalIsAWarningAndItsTextReachesThePage) {
  LogCapture log;
  auto answer = call("native_call_set_microphone_enabled", {{"enabled", true}});
  ASSERT_FALSE(answer);
  // The page gets the library's text alone; the method name is added only in the log.
  EXPECT_EQ(answer.error().value, "native call core failed");
  EXPECT_EQ(log.with_prefix("[NativeCall] core"),
            std::vector<std::string>{
                "[NativeCall] core command failed method=setMicrophoneEnabled error=native call "
                "core failed"});
  // The messages checked above carry no level, so the full line is searched to show that a refusal
  // is logged as WARN and not as ERROR.
  EXPECT_NE(log.lines().back().find("[app_lib::native::call][WARN] "), std::string::npos);
}

// When the library cannot be found, each command that needs it must fail with a text the user can
// act on, while the log keeps the technical reason.
TEST(UnavailableCallCommands, EveryCommandButTheVideoFramesGetsTheReinstallText) {
  // The callback that should supply the library's path returns an error instead, so no stub is
  // involved in this test.
  TestChannel test([]() -> Result<std::filesystem::path> {
    return fail(std::string(call_core::kNotBuiltText));
  });
  auto commands = call_commands(CallBackend{
      .windows = [](const framework::AppHandle&) { return std::make_unique<FakeWindows>(); },
      .channel = test.channel(),
  });
  LogCapture log;
  // The page text is the advice to reinstall followed by the detail. The log lines checked below
  // hold the detail without the advice.
  const std::string expected =
      "Linux 原生通話元件載入失敗，請重新安裝應用程式：native call core library is not built; "
      "run scripts/build-native-call-core";
  // The command bodies are called directly, without a dispatcher, so the calling window has to be
  // supplied by hand.
  const lib::CommandContext context{{}, {"main", "main", "app://localhost/", true}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.name);
    // Arguments must be valid, or the command would be refused for them before it tried the
    // library. An empty object is enough for the commands not matched below, including the
    // presentation frame, whose argument is optional.
    Json payload = Json::object();
    // The later name checks are loose: "device" also matches native_call_list_audio_devices, which
    // gets a deviceId it does not need and must still reach the library error.
    if (command.name == "native_call_join")
      payload = {{"input", {{"livekitUrl", "sim://r"}, {"token", "t"}}}};
    else if (command.name.find("enabled") != std::string::npos)
      payload = {{"enabled", true}};
    else if (command.name.find("device") != std::string::npos)
      payload = {{"deviceId", "d"}};
    else if (command.name == "native_call_set_camera_stage_frames")
      payload = {{"frames", Json::array()}};
    auto answer = command.body({payload}, context);
    // The one command that needs no library must still answer its empty list.
    if (command.name == "native_call_drain_video_frames") {
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->dump(), "[]");
      continue;
    }
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().value, expected);
  }
  const auto lines = log.lines();
  // Only the end of the line is compared, which pins the target, the level and the text but not
  // what stands before them.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.ends_with(
        "[app_lib::native::call][ERROR] [NativeCall] core unavailable "
        "method=drainEvents error=native call core library is not built; run "
        "scripts/build-native-call-core");
  }));
  const auto errors = log.with_prefix("[NativeCall] core unavailable");
  // Thirteen commands less the video frames. The failure is logged again for each command, not
  // only for the first one to meet it.
  ASSERT_EQ(errors.size(), 12U);
  // Join heads the errors because the commands run in table order, so moving it within the table
  // changes this check.
  EXPECT_EQ(errors.front(),
            "[NativeCall] core unavailable method=join error=native call core library is not "
            "built; run scripts/build-native-call-core");
}

}  // namespace
}  // namespace lumo::native::call
