/*
 * Checks how the engine dispatches method names, joins and leaves a room, and hands out queued
 * events. A join validates its parameters, sets up the audio device module once, connects, and
 * then switches on the microphone and after it the camera. The tests pin down what each failing
 * step leaves behind: up to and including the microphone the engine ends without a room, while a
 * camera failure keeps the call. State is read from the engine's accessors, the drained events and
 * the simulated room's log.
 */
#include <algorithm>

#include "call_core_fixture.h"
#include "media/audio_engine.h"
#include "media/camera_capture.h"

namespace call_core_test {
namespace {

using lumo::call_core::media::ClientError;
using lumo::call_core::media::ErrorKind;
using lumo::call_core::media::sim::Operation;
namespace testkit = lumo::call_core::testkit;

// Case and trailing spaces count, and the empty name is simply another unknown method. The reply
// quotes the name unchanged.
TEST_F(EngineTest, DispatchMatchesMethodNamesExactly) {
  for (const char* name : {"Join", "JOIN", "join ", "", "drainevents"}) {
    EXPECT_EQ(run(name), failure(std::string("unknown native call method: ") + name)) << name;
  }
}

TEST_F(EngineTest, JoinNeedsUrlAndToken) {
  const json cases[] = {nullptr, json::object(), {{"livekitUrl", "sim://a"}}, {{"token", "t"}}};
  for (const auto& params : cases) {
    EXPECT_EQ(run("join", params), failure("livekitUrl/token is required")) << params.dump();
  }
  // The parameter check comes before the audio setup, so a rejected join leaves that step undone.
  EXPECT_FALSE(engine.audio_device_module_configured());
}

// The check asks whether the URL is present, not whether it has content, so an empty one gets as
// far as connecting.
TEST_F(EngineTest, EmptyUrlPassesTheCheckAndFailsInConnect) {
  const auto response = run("join", {{"livekitUrl", ""}, {"token", "me"}});
  EXPECT_FALSE(response.at("ok").get<bool>());
  // Just the parameter error is ruled out; the exact text of the connect error is left open.
  EXPECT_NE(response.at("error").get<std::string>(), "livekitUrl/token is required");
  EXPECT_EQ(engine.current_room(), nullptr);
}

// The client's error text reaches the caller unchanged, and the one-time failure doesn't stop the
// second join.
TEST_F(EngineTest, ConnectFailureKeepsTheEngineIdleWithTheClientsText) {
  SimScenario::fail_next(Operation::connect, {ErrorKind::failedToConnect, "server unreachable"});
  EXPECT_EQ(join("r", "me"), failure("server unreachable"));
  EXPECT_EQ(engine.current_room(), nullptr);
  EXPECT_EQ(SimScenario("r").attached_rooms(), 0u);
  EXPECT_EQ(join("r", "me"), kSuccess);
}

TEST_F(EngineTest, UnsupportedSchemeFailsToConnect) {
  const auto response = run("join", {{"livekitUrl", "wss://example.invalid"}, {"token", "t"}});
  EXPECT_FALSE(response.at("ok").get<bool>());
  EXPECT_EQ(engine.current_room(), nullptr);
}

// The module is chosen once per engine. A refusal leaves the flag unset, so the next join tries
// again; after a success, later joins skip the step even across a leave.
TEST_F(EngineTest, AudioDeviceModuleRefusalIsRetriedByTheNextJoinThenNeverAgain) {
  SimScenario::refuse_next_audio_device_module({ErrorKind::mediaEngine, "adm refused"});
  EXPECT_EQ(join("r", "me"), failure("adm refused"));
  EXPECT_FALSE(engine.audio_device_module_configured());
  // The refusal comes before the room is attached, so there is nothing to undo.
  EXPECT_EQ(SimScenario("r").attached_rooms(), 0u);

  EXPECT_EQ(join("r", "me"), kSuccess);
  EXPECT_TRUE(engine.audio_device_module_configured());
  EXPECT_EQ(lumo::call_core::media::AudioEngine::shared().selected_module(),
            lumo::call_core::media::AudioDeviceModuleKind::platformDefault);

  // A refusal now would fail a join that selected again; after leave the join skips the step.
  EXPECT_EQ(run("leave"), kSuccess);
  SimScenario::refuse_next_audio_device_module({ErrorKind::mediaEngine, "adm refused"});
  EXPECT_EQ(join("r", "me"), kSuccess);
}

// An empty participantIdentity still counts as given and yields "". The room's identity is used
// when the parameter is absent, and participantName has no say in it.
TEST_F(EngineTest, LocalPresentationIdentityRule) {
  EXPECT_EQ(join("r", "room-identity", {{"participantIdentity", ""}}), kSuccess);
  EXPECT_EQ(engine.local_presentation_identity(), std::optional<std::string>(""));
  run("leave");
  EXPECT_EQ(engine.local_presentation_identity(), std::nullopt);

  EXPECT_EQ(join("r", "room-identity", {{"participantName", "Ignored"}}), kSuccess);
  EXPECT_EQ(engine.local_presentation_identity(), std::optional<std::string>("room-identity"));
}

TEST_F(EngineTest, JoinReplaysTheRoomThenPublishesTheMicrophone) {
  SimScenario room("replay");
  // Added before the join, so alice and her track must be reported as events although nothing
  // changes during the call.
  room.add_participant("alice", "Alice", {testkit::microphone("TR_AM_A")});
  EXPECT_EQ(join("replay", "me", {{"microphoneEnabled", "true"}}), kSuccess);

  // The participant has to be announced before her track. The unmuted microphone arrives as
  // trackUnmuted with isMuted false.
  EXPECT_EQ(
      drain(),
      (std::vector<json>{
          json::parse(
              R"({"type":"participantConnected","participantIdentity":"alice","participantName":"Alice"})"),
          json::parse(
              R"({"type":"trackUnmuted","participantIdentity":"alice","participantName":"Alice","trackSid":"TR_AM_A","trackKind":"audio","source":"microphone","isMuted":false})"),
      }));
  EXPECT_EQ(room.signalling_log(),
            (std::vector<std::string>{"join me", "publish TR_AL1 microphone"}));
  ASSERT_NE(engine.audio_publication(), nullptr);
  EXPECT_EQ(engine.audio_publication()->name(), "microphone");
  EXPECT_FALSE(engine.audio_publication()->is_muted());
}

// The second leave finds no room and still succeeds.
TEST_F(EngineTest, LeaveTwiceSucceedsAndEmptiesTheQueue) {
  SimScenario room("twice");
  room.add_participant("alice", std::nullopt);
  EXPECT_EQ(join("twice", "me"), kSuccess);
  // Lets alice's event reach the queue first, so the empty drain below shows that leave discarded
  // it.
  lumo::call_core::testkit::pump_main_loop();
  EXPECT_EQ(run("leave"), kSuccess);
  EXPECT_EQ(run("leave"), kSuccess);
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(engine.current_room(), nullptr);
  EXPECT_EQ(room.attached_rooms(), 0u);
}

TEST_F(EngineTest, DrainTwiceGivesAnEmptySecondList) {
  SimScenario room("drain");
  room.add_participant("alice", "Alice");
  EXPECT_EQ(join("drain", "me"), kSuccess);
  EXPECT_EQ(drain().size(), 1u);
  EXPECT_TRUE(drain().empty());
}

// Joining a second room takes down the first call completely, including its microphone.
TEST_F(EngineTest, JoinWhileInACallLeavesTheOldRoomFirst) {
  SimScenario first("first");
  SimScenario second("second");
  EXPECT_EQ(join("first", "me", {{"microphoneEnabled", "true"}}), kSuccess);
  EXPECT_EQ(join("second", "me", {{"microphoneEnabled", "true"}}), kSuccess);
  EXPECT_EQ(first.attached_rooms(), 0u);
  EXPECT_EQ(second.attached_rooms(), 1u);
  // Both rooms use the id TR_AL1 because each numbers its own tracks, so the logs are checked
  // separately.
  const auto log = first.signalling_log();
  EXPECT_NE(std::ranges::find(log, "unpublish TR_AL1"), log.end()) << json(log).dump();
  // The new room got its own microphone track.
  EXPECT_EQ(second.signalling_log(),
            (std::vector<std::string>{"join me", "publish TR_AL1 microphone"}));
}

// A microphone failure undoes the whole join, so the caller is not left in a call after this
// error.
TEST_F(EngineTest, JoinWhoseMicrophoneStepFailsLeavesTheRoom) {
  SimScenario room("micfail");
  SimScenario::fail_next(Operation::publish, {ErrorKind::publishFailed, "publish refused"});
  EXPECT_EQ(join("micfail", "me", {{"microphoneEnabled", "true"}}), failure("publish refused"));
  EXPECT_EQ(engine.current_room(), nullptr);
  EXPECT_EQ(engine.audio_track(), nullptr);
  EXPECT_EQ(room.attached_rooms(), 0u);
}

// The reply is a failure, yet the call goes on: the microphone was published before the camera was
// tried. Callers can't take a failed join to mean that there is no room.
TEST_F(EngineTest, JoinWhoseCameraFailsStaysInTheCallWithTheMicrophone) {
  SimScenario room("camera");
  // Status 2 is refused without a prompt.
  lumo::call_core::media::CameraPermission::shared().override_for_tests(2);
  EXPECT_EQ(join("camera", "me", {{"microphoneEnabled", "true"}, {"cameraEnabled", "true"}}),
            failure("camera permission denied"));
  // The permission object is shared by the process and this test doesn't use the camera fixture,
  // so it clears the override itself, before an ASSERT could end the test early.
  lumo::call_core::media::CameraPermission::shared().override_for_tests(std::nullopt);
  ASSERT_NE(engine.current_room(), nullptr);
  ASSERT_NE(engine.audio_publication(), nullptr);
  EXPECT_EQ(engine.camera_publication(), nullptr);
  EXPECT_EQ(room.attached_rooms(), 1u);
}

// The microphone publishes first and uses up the injected failure, so its text is the one
// returned.
TEST_F(EngineTest, MicrophoneErrorWinsOverTheCameraError) {
  SimScenario::fail_next(Operation::publish, {ErrorKind::publishFailed, "publish refused"});
  EXPECT_EQ(join("both", "me", {{"microphoneEnabled", "true"}, {"cameraEnabled", "true"}}),
            failure("publish refused"));
}

// Here a value other than "true" means off and raises no error, unlike the enabled parameter of
// the switch methods. The log shows the join and no publish.
TEST_F(EngineTest, JoinFlagsAreOnOnlyForExactTrue) {
  SimScenario room("flags");
  EXPECT_EQ(join("flags", "me", {{"microphoneEnabled", "True"}, {"cameraEnabled", "1"}}), kSuccess);
  EXPECT_EQ(room.signalling_log(), (std::vector<std::string>{"join me"}));
}

}  // namespace
}  // namespace call_core_test
