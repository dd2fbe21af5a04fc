/*
 * Checks what a join brings in when the room already has participants: the order of the replayed
 * events, the tracks handed to the host, and the video frames a sink then receives. Participants
 * are therefore added to the simulated room before join() is called.
 */
#include "call_core_fixture.h"

namespace call_core_test {
namespace {

namespace testkit = lumo::call_core::testkit;

// The replay makes three passes: 2 participants, then the muted state of 4 publications, then 2
// video subscriptions, which gives the 8 events expected below.
TEST_F(EngineTest, ReplayOrderForTwoParticipants) {
  SimScenario room("replay2");
  room.add_participant("p1", "One", {testkit::camera("TR_C1"), testkit::microphone("TR_M1", true)});
  room.add_participant("p2", std::nullopt,
                       {testkit::camera("TR_C2", true), testkit::microphone("TR_M2")});
  ASSERT_TRUE(join("replay2", "me").at("ok").get<bool>());

  // Both cameras were handed to the presentation before join answered.
  const auto& tracks = engine.event_bridge().host().tracks();
  EXPECT_TRUE(tracks.contains("TR_C1"));
  // TR_C2 is muted and still present: the replay hands over video tracks whatever their muted
  // state.
  EXPECT_TRUE(tracks.contains("TR_C2"));
  EXPECT_EQ(tracks.at("TR_C1").participantName, std::optional<std::string>("One"));

  // Takes the typed events straight from the bridge without pumping the loop, so they must have
  // been queued by the time join answered.
  const auto events = engine.event_bridge().take_events();
  ASSERT_EQ(events.size(), 8u);
  const std::vector<std::string> expected_types = {
      "participantConnected", "participantConnected", "trackUnmuted",    "trackMuted",
      "trackMuted",           "trackUnmuted",         "trackSubscribed", "trackSubscribed"};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].type, expected_types[i]) << i;
  }
  // Pass 2 walks every publication with its muted state; pass 3 only the video tracks.
  EXPECT_EQ(events[2].trackSid, std::optional<std::string>("TR_C1"));
  EXPECT_EQ(events[3].trackSid, std::optional<std::string>("TR_M1"));
  EXPECT_EQ(events[3].isMuted, std::optional<bool>(true));
  EXPECT_EQ(events[4].trackSid, std::optional<std::string>("TR_C2"));
  EXPECT_EQ(events[6].trackSid, std::optional<std::string>("TR_C1"));
  EXPECT_EQ(events[7].trackSid, std::optional<std::string>("TR_C2"));
  EXPECT_EQ(events[7].isMuted, std::optional<bool>(true));
  EXPECT_EQ(events[1].participantName, std::nullopt);
  EXPECT_EQ(events[1].participantIdentity, std::optional<std::string>("p2"));
}

// The sink counts a frame only if its buffer size equals stride times height, so a malformed frame
// shows up as a count below 3.
TEST_F(EngineTest, RemoteVideoTracksDeliverSyntheticFrames) {
  struct CountingSink : lumo::call_core::media::VideoFrameSink {
    std::atomic<int> frames{0};
    void on_frame(const lumo::call_core::media::VideoFramePtr& frame) override {
      if (frame->width > 0 &&
          frame->bgra.size() == static_cast<std::size_t>(frame->stride * frame->height)) {
        ++frames;
      }
    }
  };
  SimScenario room("frames");
  room.add_participant("p1", "One", {testkit::camera("TR_C1")});
  ASSERT_TRUE(join("frames", "me").at("ok").get<bool>());
  auto sink = std::make_shared<CountingSink>();
  engine.event_bridge().host().tracks().at("TR_C1").track->add_sink(sink);
  room.push_video_frames("p1", "TR_C1", 3);
  // Nothing is pumped or awaited after the push, so this relies on push_video_frames delivering
  // before it returns.
  EXPECT_EQ(sink->frames.load(), 3);
}

}  // namespace
}  // namespace call_core_test
