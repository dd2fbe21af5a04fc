/*
 * Drives the engine's camera switch by method name against a simulated room and checks each result
 * from several sides: the reply, the engine's camera track and publication, the presentation
 * host's track table and the room's signalling log. A test that needs a call creates its scenario,
 * joins, and then switches the camera. The fixture selects a test pattern through an environment
 * variable, so no camera hardware is needed. Table changes and events pass through the main loop,
 * so the tests pump or drain it before they check a removal.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "call_core_fixture.h"
#include "fake_desktop.h"
#include "media/camera_capture.h"
#include "picture_test_support.h"
#include "presentation/presentation_host.h"

namespace call_core_test {
namespace {

using lumo::call_core::media::CameraPermission;
using lumo::call_core::media::ClientError;
using lumo::call_core::media::ErrorKind;
using lumo::call_core::media::sim::Operation;
using Log = std::vector<std::string>;

// The room logs the publish options as one line of text, so a change to any single option breaks
// the comparison in the publish test.
const std::string kCameraOptions =
    "capture=1280x720@30 device=test-pattern cameraDevice=none deviceType=none position=0 "
    "format=none statistics=off name=none encoding=none screenShareEncoding=none simulcast=on "
    "simulcastLayers=[] screenShareSimulcastLayers=[] codec=none backupCodec=none "
    "degradation=automatic streamName=none";

// The environment variables and the permission override belong to the whole process, so this
// fixture sets them up and clears them around each camera test.
class CameraTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    setenv("LUMO_CALL_TEST_CAMERA", "pattern", 1);
  }
  // The engine is torn down while the pattern variable is still set. The echo variable is cleared
  // here, not in the test that sets it, so a failed ASSERT there cannot carry it into the next
  // test.
  void TearDown() override {
    EngineTest::TearDown();
    unsetenv("LUMO_CALL_TEST_CAMERA");
    unsetenv("LUMO_CALL_TEST_SIM_ECHO");
    CameraPermission::shared().override_for_tests(std::nullopt);
  }
  // Returns the log lines added since the last call and moves the mark to the end. With mark 2 and
  // a log of 4 lines it returns the last two and leaves mark at 4. The mark must not exceed the
  // log's length, which holds as long as it is used with one room.
  Log log_since(const SimScenario& room, std::size_t& mark) {
    const auto log = room.signalling_log();
    Log added(log.begin() + static_cast<long>(mark), log.end());
    mark = log.size();
    return added;
  }
};

// The flag is compared as it stands, without trimming or case folding, so " true" and "True" get
// the same error as a missing value.
TEST_F(CameraTest, EnabledMustBeExactlyTrueOrFalse) {
  const json cases[] = {nullptr,
                        json::object(),
                        {{"enabled", "True"}},
                        {{"enabled", " true"}},
                        {{"enabled", "1"}},
                        {{"enabled", ""}}};
  for (const auto& params : cases) {
    EXPECT_EQ(run("setCameraEnabled", params), failure("enabled is required")) << params.dump();
  }
  // Off needs no room and touches no table.
  EXPECT_EQ(run("setCameraEnabled", {{"enabled", "false"}}), kSuccess);
}

// No room is joined here, so "room is not connected" proves that the permission check was passed.
TEST_F(CameraTest, PermissionComesBeforeTheRoom) {
  struct Case {
    std::optional<int> status;
    // The simulated answer to a prompt. It matters in the rows with status 0, the ones that ask.
    bool grant;
    const char* error;
    int prompts;
  };
  const Case cases[] = {
      {3, true, "room is not connected", 0},
      {0, true, "room is not connected", 1},
      {0, false, "camera permission denied", 1},
      {1, true, "camera permission denied", 0},
      {2, true, "camera permission denied", 0},
      {7, true, "camera permission unavailable", 0},
      {std::nullopt, true, "room is not connected", 0},  // pattern mode: always authorized
  };
  for (const auto& c : cases) {
    CameraPermission::shared().override_for_tests(c.status, c.grant);
    EXPECT_EQ(run("setCameraEnabled", {{"enabled", "true"}}), failure(c.error))
        << c.status.value_or(-1);
    // The count starts afresh with each override: two rows in a row prompt, and both expect 1, not
    // 2.
    EXPECT_EQ(CameraPermission::shared().requests_for_tests(), c.prompts);
  }
  // A refused prompt is remembered: the next call fails at once, without asking.
  CameraPermission::shared().override_for_tests(0, false);
  EXPECT_EQ(run("setCameraEnabled", {{"enabled", "true"}}), failure("camera permission denied"));
  EXPECT_EQ(run("setCameraEnabled", {{"enabled", "true"}}), failure("camera permission denied"));
  EXPECT_EQ(CameraPermission::shared().requests_for_tests(), 1);
}

TEST_F(CameraTest, OnPublishesOnceThenOnlyUnmutesAndOffUnpublishes) {
  SimScenario room("cam");
  // The token carries identity and name split by a bar, so "me|Me" gives the entry below identity
  // "me" and name "Me".
  ASSERT_EQ(join("cam", "me|Me"), kSuccess);
  // The first call throws away the lines that join wrote, so later comparisons start with the
  // camera's own.
  std::size_t mark = 0;
  (void)log_since(room, mark);

  EXPECT_EQ(run("setCameraEnabled", {{"enabled", "true"}}), kSuccess);
  EXPECT_EQ(log_since(room, mark),
            (Log{"publish TR_VL1 camera", "options TR_VL1 " + kCameraOptions}));
  const auto& tracks = engine.event_bridge().host().tracks();
  ASSERT_TRUE(tracks.contains("TR_VL1"));
  const auto& entry = tracks.at("TR_VL1");
  EXPECT_EQ(entry.participantIdentity, "me");
  EXPECT_EQ(entry.participantName, "Me");
  EXPECT_EQ(entry.source, "camera");
  // The table must hold the engine's own track object, not a second one for the same camera.
  EXPECT_EQ(entry.track, engine.camera_track());

  EXPECT_EQ(run("setCameraEnabled", {{"enabled", "true"}}), kSuccess);
  EXPECT_EQ(log_since(room, mark), (Log{"unmute TR_VL1"}));  // no second track or publish
  // Lets queued work run first, so a late duplicate entry would be counted.
  lumo::call_core::testkit::pump_main_loop();
  EXPECT_EQ(engine.event_bridge().host().tracks().size(), 1u);

  EXPECT_EQ(run("setCameraEnabled", {{"enabled", "false"}}), kSuccess);
  EXPECT_EQ(log_since(room, mark), (Log{"unpublish TR_VL1"}));
  EXPECT_EQ(engine.camera_publication(), nullptr);
  EXPECT_EQ(engine.camera_track(), nullptr);
  // The removal reaches the table through the main loop, so it is checked after pumping.
  lumo::call_core::testkit::pump_main_loop();
  EXPECT_TRUE(engine.event_bridge().host().tracks().empty());
}

// An identity passed to join wins over the one in the token: the entry says "ab_participant_2_u5",
// not "tok".
TEST_F(CameraTest, TheLocalIdentityRuleNamesTheEntry) {
  SimScenario room("ident");
  ASSERT_EQ(join("ident", "tok", {{"participantIdentity", "ab_participant_2_u5"}}), kSuccess);
  EXPECT_EQ(run("setCameraEnabled", {{"enabled", "true"}}), kSuccess);
  EXPECT_EQ(engine.event_bridge().host().tracks().begin()->second.participantIdentity,
            "ab_participant_2_u5");
  // A failed unpublish still clears the fields and the table.
  SimScenario::fail_next(Operation::unpublish, {ErrorKind::invalidState, "gone"});
  EXPECT_EQ(run("setCameraEnabled", {{"enabled", "false"}}), kSuccess);
  EXPECT_EQ(engine.camera_publication(), nullptr);
  lumo::call_core::testkit::pump_main_loop();
  EXPECT_TRUE(engine.event_bridge().host().tracks().empty());
}

// Unlike the microphone, which keeps its track after a failed publish, the camera drops both track
// and publication.
TEST_F(CameraTest, AFailedPublishLeavesNothingAndTheNextOnTriesAgain) {
  SimScenario room("retry");
  ASSERT_EQ(join("retry", "me"), kSuccess);
  // The injected failure is used up by one publish, which is why the second switch-on succeeds.
  SimScenario::fail_next(Operation::publish, {ErrorKind::publishFailed, "publish refused"});
  EXPECT_EQ(run("setCameraEnabled", {{"enabled", "true"}}), failure("publish refused"));
  EXPECT_EQ(engine.camera_track(), nullptr);
  EXPECT_EQ(engine.camera_publication(), nullptr);
  EXPECT_TRUE(engine.event_bridge().host().tracks().empty());
  EXPECT_EQ(run("setCameraEnabled", {{"enabled", "true"}}), kSuccess);
  EXPECT_NE(engine.camera_publication(), nullptr);
}

TEST_F(CameraTest, WithoutAnyCameraNodeThePublishFails) {
  // With real nodes the outcome would depend on the machine's hardware, so the test is skipped.
  if (!lumo::call_core::media::video_device_nodes().empty()) {
    GTEST_SKIP() << "this machine has /dev/video nodes";
  }
  // Turns off the pattern that SetUp chose, so the engine looks for a real device.
  unsetenv("LUMO_CALL_TEST_CAMERA");
  // Status 3 passes the permission check, so the error below comes from the missing device and not
  // from a refusal.
  EXPECT_EQ(CameraPermission::shared().authorization_status(), 3);  // no node at all
  SimScenario room("nocam");
  // Join's camera step fails, the call stays with its microphone.
  EXPECT_EQ(join("nocam", "me", {{"microphoneEnabled", "true"}, {"cameraEnabled", "true"}}),
            failure("no camera device found"));
  EXPECT_NE(engine.current_room(), nullptr);
  EXPECT_NE(engine.audio_publication(), nullptr);
  EXPECT_EQ(engine.camera_publication(), nullptr);
  EXPECT_EQ(room.signalling_log(), (Log{"join me", "publish TR_AL1 microphone"}));
}

TEST_F(CameraTest, LeaveTakesCameraShareAndMicrophoneDownInThatOrder) {
  const auto desktop = lumo::call_core::testkit::FakeDesktop::install();
  lumo::call_core::media::CapturableSource display;
  // The id ties this source to "display-7" in the screen share request below.
  display.id = 7;
  display.width = 640;
  display.height = 360;
  desktop->set_sources({display});
  SimScenario room("order");
  ASSERT_EQ(join("order", "me", {{"microphoneEnabled", "true"}, {"cameraEnabled", "true"}}),
            kSuccess);
  ASSERT_EQ(run("setScreenShareEnabled", {{"enabled", "true"}, {"sourceId", "display-7"}}),
            kSuccess);
  // The ids are read now because leave clears the publications.
  const auto camera = engine.camera_publication()->sid();
  const auto share = engine.screen_share_publication()->sid();
  const auto microphone = engine.audio_publication()->sid();
  std::size_t mark = room.signalling_log().size();
  EXPECT_EQ(run("leave"), kSuccess);
  EXPECT_EQ(log_since(room, mark),
            (Log{"unpublish " + camera, "unpublish " + share, "unpublish " + microphone, "leave"}));
  EXPECT_EQ(engine.camera_track(), nullptr);
  EXPECT_EQ(engine.screen_share_publication(), nullptr);
  // Taking the share down must also stop its capturer, not just unpublish the track.
  EXPECT_EQ(desktop->running_capturers(), 0);
  lumo::call_core::testkit::FakeDesktop::uninstall();
}

TEST_F(CameraTest, TheEchoParticipantSendsTheLocalCameraBack) {
  // Must be set before the join, whose first event already announces the echo participant.
  setenv("LUMO_CALL_TEST_SIM_ECHO", "echo|Echo", 1);
  SimScenario room("echo");
  ASSERT_EQ(join("echo", "me"), kSuccess);
  // Empties the queue of join events, so the next drain holds just what the camera caused.
  auto events = drain();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].at("type"), "participantConnected");
  EXPECT_EQ(events[0].at("participantIdentity"), "echo");
  EXPECT_EQ(events[0].at("participantName"), "Echo");

  EXPECT_EQ(run("setCameraEnabled", {{"enabled", "true"}}), kSuccess);
  events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("type"), "trackSubscribed");
  EXPECT_EQ(events[0].at("participantIdentity"), "echo");
  EXPECT_EQ(events[0].at("source"), "camera");
  const auto echo_sid = events[0].at("trackSid").get<std::string>();
  const auto log = room.signalling_log();
  // The echo publishes under its own id, and this log line ties that id to the local track TR_VL1.
  EXPECT_NE(std::ranges::find(log, "echo publish " + echo_sid + " of TR_VL1"), log.end());

  // The echo's track carries the pattern's bars.
  struct Latest : lumo::call_core::media::VideoFrameSink {
    // Guards the frame between the thread that delivers it and the test's polling loop.
    std::mutex mutex;
    lumo::call_core::media::VideoFramePtr frame;
    void on_frame(const lumo::call_core::media::VideoFramePtr& f) override {
      std::lock_guard lock(mutex);
      frame = f;
    }
  };
  auto sink = std::make_shared<Latest>();
  engine.event_bridge().host().tracks().at(echo_sid).track->add_sink(sink);
  lumo::call_core::media::VideoFramePtr got;
  // Waits up to 200 times 10 ms, about two seconds, and stops at the first frame. The lock is
  // taken after the sleep, so delivery isn't blocked while the test waits.
  for (int i = 0; i < 200 && !got; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard lock(sink->mutex);
    got = sink->frame;
  }
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->width, 1280);
  // Bars are 160 pixels wide, so x = 80 is the middle of the first and 5 * 160 + 80 = 880 the
  // middle of the sixth. Sampling at the centre stays clear of blurred edges, and rows 10 and 700
  // lie near the top and bottom.
  EXPECT_EQ(pixel_of(*got, 80, 10), (Rgb{255, 255, 255}));
  EXPECT_EQ(pixel_of(*got, 5 * 160 + 80, 700), (Rgb{255, 0, 0}));

  // Switching off the local camera must also end the echo's track, reported under the same id.
  EXPECT_EQ(run("setCameraEnabled", {{"enabled", "false"}}), kSuccess);
  events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("type"), "trackUnsubscribed");
  EXPECT_EQ(events[0].at("trackSid"), echo_sid);
}

}  // namespace
}  // namespace call_core_test
