/*
 * Follows the microphone through its states by switching it on and off in a simulated room. The
 * first switch-on publishes a track; after that, off mutes and on unmutes the same publication,
 * which stays until leave takes it down. The camera differs, since off unpublishes it. The tests
 * compare replies, signalling lines and the engine's audio track and publication, with failures
 * injected for single operations.
 */
#include "call_core_fixture.h"

namespace call_core_test {
namespace {

using lumo::call_core::media::ClientError;
using lumo::call_core::media::ErrorKind;
using lumo::call_core::media::sim::Operation;

using Log = std::vector<std::string>;

// No room is joined, so these errors also show that the flag is checked before the connection.
TEST_F(EngineTest, MicrophoneFlagMustBeExact) {
  const json cases[] = {
      nullptr,           json::object(),       {{"enabled", "True"}}, {{"enabled", "1"}},
      {{"enabled", ""}}, {{"enabled", "TRUE"}}};
  for (const auto& params : cases) {
    EXPECT_EQ(run("setMicrophoneEnabled", params), failure("enabled is required")) << params.dump();
  }
}

// Off fails without a room too, whereas switching the camera off succeeds there.
TEST_F(EngineTest, MicrophoneNeedsARoomForOnAndOff) {
  EXPECT_EQ(run("setMicrophoneEnabled", {{"enabled", "false"}}), failure("room is not connected"));
  EXPECT_EQ(run("setMicrophoneEnabled", {{"enabled", "true"}}), failure("room is not connected"));
}

// The steps run in one room and each starts from the state the last one left, so their order
// matters.
TEST_F(EngineTest, MicrophoneStates) {
  struct Step {
    const char* enabled;
    Log signalling;  // what the server received from this step
    bool published;
    // Compared just when published is true, as there is no publication to ask otherwise.
    bool muted;
  };
  const Step steps[] = {
      {"false", {}, false, false},                           // idle: nothing to mute
      {"true", {"publish TR_AL1 microphone"}, true, false},  // live
      {"false", {"mute TR_AL1"}, true, true},                // muted
      {"true", {"unmute TR_AL1"}, true, false},              // live again, same publication
      {"true", {"unmute TR_AL1"}, true, false},              // on twice: only an unmute
  };
  SimScenario room("mic");
  ASSERT_EQ(join("mic", "me"), kSuccess);
  // Skips the join line. The value starts at 1, stays 1 after the first step, which sends nothing,
  // and grows by one with each later step.
  auto before = room.signalling_log().size();
  for (const auto& step : steps) {
    EXPECT_EQ(run("setMicrophoneEnabled", {{"enabled", step.enabled}}), kSuccess);
    const auto log = room.signalling_log();
    EXPECT_EQ(Log(log.begin() + static_cast<long>(before), log.end()), step.signalling)
        << step.enabled;
    before = log.size();
    // Must stop the test on a mismatch, because the publication is dereferenced next.
    ASSERT_EQ(engine.audio_publication() != nullptr, step.published);
    if (step.published) {
      EXPECT_EQ(engine.audio_publication()->is_muted(), step.muted);
    }
  }
}

TEST_F(EngineTest, LocalMuteIsReportedAsTrackMuted) {
  SimScenario room("mute-event");
  ASSERT_EQ(join("mute-event", "me", {{"microphoneEnabled", "true"}}), kSuccess);
  drain();
  EXPECT_EQ(run("setMicrophoneEnabled", {{"enabled", "false"}}), kSuccess);
  // The event has no participantName, since the token "me" supplies none.
  EXPECT_EQ(
      drain(),
      (std::vector<json>{json::parse(
          R"({"type":"trackMuted","participantIdentity":"me","trackSid":"TR_AL1","trackKind":"audio","source":"microphone","isMuted":true})")}));
}

// After a failed publish the track remains without a publication. The next switch-on doesn't reuse
// it but creates another.
TEST_F(EngineTest, FailedPublishKeepsTheTrackAndTheNextSwitchOnPublishesANewOne) {
  SimScenario room("retry");
  ASSERT_EQ(join("retry", "me"), kSuccess);
  SimScenario::fail_next(Operation::publish, {ErrorKind::publishFailed, "publish refused"});
  EXPECT_EQ(run("setMicrophoneEnabled", {{"enabled", "true"}}), failure("publish refused"));
  const auto failed_track = engine.audio_track();
  ASSERT_NE(failed_track, nullptr);
  EXPECT_EQ(engine.audio_publication(), nullptr);

  EXPECT_EQ(run("setMicrophoneEnabled", {{"enabled", "true"}}), kSuccess);
  EXPECT_NE(engine.audio_track(), failed_track);
  // The refused publish left no line and used up no number, so the successful one is TR_AL1.
  EXPECT_EQ(room.signalling_log(), (Log{"join me", "publish TR_AL1 microphone"}));
}

// A refused mute is returned to the caller, and the publication stays live, so the engine doesn't
// claim a mute that never happened.
TEST_F(EngineTest, MuteFailureKeepsThePublication) {
  SimScenario room("mutefail");
  ASSERT_EQ(join("mutefail", "me", {{"microphoneEnabled", "true"}}), kSuccess);
  SimScenario::fail_next(Operation::mute, {ErrorKind::invalidState, "mute refused"});
  EXPECT_EQ(run("setMicrophoneEnabled", {{"enabled", "false"}}), failure("mute refused"));
  ASSERT_NE(engine.audio_publication(), nullptr);
  EXPECT_FALSE(engine.audio_publication()->is_muted());
}

TEST_F(EngineTest, LeaveTakesTheMicrophoneDownAndTheNextJoinPublishesANewTrack) {
  SimScenario room("rejoin");
  ASSERT_EQ(join("rejoin", "me", {{"microphoneEnabled", "true"}}), kSuccess);
  // Kept past leave, so that its stopped state can be checked after the engine has let go of it.
  const auto first_track = engine.audio_track();
  ASSERT_NE(first_track, nullptr);
  // An unpublish error is dropped: leave still succeeds and clears the microphone.
  SimScenario::fail_next(Operation::unpublish, {ErrorKind::invalidState, "unpublish refused"});
  EXPECT_EQ(run("leave"), kSuccess);
  EXPECT_EQ(engine.audio_track(), nullptr);
  EXPECT_EQ(engine.audio_publication(), nullptr);
  EXPECT_TRUE(first_track->is_stopped());  // the room went away with it

  ASSERT_EQ(join("rejoin", "me", {{"microphoneEnabled", "true"}}), kSuccess);
  EXPECT_NE(engine.audio_track(), first_track);
  // The refused unpublish leaves no line before "leave". The room goes on numbering across the two
  // joins, so the second track is TR_AL2.
  EXPECT_EQ(room.signalling_log(), (Log{"join me", "publish TR_AL1 microphone", "leave", "join me",
                                        "publish TR_AL2 microphone"}));
}

}  // namespace
}  // namespace call_core_test
