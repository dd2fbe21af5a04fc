/*
 * Drives simulated room callbacks through the engine's event bridge and checks both of its
 * outputs: the JSON records that drainEvents returns and the track map held by the bridge's host.
 * The room tests start inside a joined call with one remote participant, "cam", whose join records
 * are already drained, so a later drain shows just what the test caused. Callbacks take effect
 * once the main loop is pumped, either by drain() or by pump_main_loop(), so one of them has to
 * run before the results are read. The last two tests call the bridge's text mappings directly,
 * without an engine.
 */
#include <functional>

#include "bridge/event_bridge.h"
#include "bridge/event_values.h"
#include "call_core_fixture.h"

namespace call_core_test {
namespace {

using lumo::call_core::media::ClientError;
using lumo::call_core::media::ErrorKind;
using lumo::call_core::media::ReconnectMode;
namespace testkit = lumo::call_core::testkit;
namespace media = lumo::call_core::media;

class BridgeTest : public EngineTest {
 protected:
  // The base class resets the simulated rooms first, then the participant is added, then the join
  // runs. In that order the camera reaches the bridge through the join replay, and the closing
  // drain removes those records from the queue.
  void SetUp() override {
    EngineTest::SetUp();
    room.add_participant("cam", "Cam", {testkit::camera("TR_CAM")});
    ASSERT_TRUE(join("bridge", "me").at("ok").get<bool>());
    drain();
  }
  const lumo::call_core::presentation::NativeCallCorePresentationHost& host() {
    return engine.event_bridge().host();
  }
  SimScenario room{"bridge"};
};

// The expected texts are parsed before comparison, so key order doesn't matter, but a missing or
// additional key does. A participant without a display name gives a record without
// participantName, whereas one without an identity gives an empty participantIdentity.
TEST_F(BridgeTest, CallbacksBecomeRecords) {
  struct Case {
    const char* name;
    std::function<void(SimScenario&)> act;
    std::vector<const char*> expected;
  };
  const Case cases[] = {
      {"participant without display name",
       [](auto& r) { r.add_participant("bob", std::nullopt); },
       {R"({"type":"participantConnected","participantIdentity":"bob"})"}},
      {"participant without identity",
       [](auto& r) { r.add_participant(std::nullopt, "Nobody"); },
       {R"({"type":"participantConnected","participantIdentity":"","participantName":"Nobody"})"}},
      {"participant leaves",
       [](auto& r) {
         // Both calls run before a single drain, so this case also checks that records keep the
         // order of the callbacks.
         r.add_participant("eve", "Eve");
         r.remove_participant("eve");
       },
       {R"({"type":"participantConnected","participantIdentity":"eve","participantName":"Eve"})",
        R"({"type":"participantDisconnected","participantIdentity":"eve","participantName":"Eve"})"}},
      {"remote microphone subscribed",
       [](auto& r) { r.publish("cam", testkit::microphone("TR_MIC")); },
       {R"({"type":"trackSubscribed","participantIdentity":"cam","participantName":"Cam","trackSid":"TR_MIC","trackKind":"audio","source":"microphone","isMuted":false})"}},
      {"screen share published muted",
       [](auto& r) { r.publish("cam", testkit::screen_share("TR_SS", /*muted=*/true)); },
       {R"({"type":"trackSubscribed","participantIdentity":"cam","participantName":"Cam","trackSid":"TR_SS","trackKind":"video","source":"screen_share","isMuted":true})"}},
      {"camera muted and unmuted",
       [](auto& r) {
         r.set_muted("cam", "TR_CAM", true);
         r.set_muted("cam", "TR_CAM", false);
       },
       {R"({"type":"trackMuted","participantIdentity":"cam","participantName":"Cam","trackSid":"TR_CAM","trackKind":"video","source":"camera","isMuted":true})",
        R"({"type":"trackUnmuted","participantIdentity":"cam","participantName":"Cam","trackSid":"TR_CAM","trackKind":"video","source":"camera","isMuted":false})"}},
      {"camera unsubscribed",
       [](auto& r) { r.unpublish("cam", "TR_CAM"); },
       {R"({"type":"trackUnsubscribed","participantIdentity":"cam","participantName":"Cam","trackSid":"TR_CAM","trackKind":"video","source":"camera"})"}},
      {"quick reconnect",
       [](auto& r) { r.reconnect(ReconnectMode::quick); },
       {R"({"type":"reconnecting","error":".quick"})",
        R"({"type":"reconnected","error":".quick"})"}},
      {"full reconnect",
       [](auto& r) { r.reconnect(ReconnectMode::full); },
       {R"({"type":"reconnecting","error":".full"})", R"({"type":"reconnected","error":".full"})"}},
  };
  for (const auto& c : cases) {
    // Running the fixture's SetUp and TearDown around each case gives it a fresh join, so a track
    // published by one case, such as TR_MIC, can't appear in the next.
    SetUp();
    c.act(room);
    std::vector<json> expected;
    for (const char* text : c.expected) {
      expected.push_back(json::parse(text));
    }
    // Whole lists are compared, so an additional, missing or reordered record fails the case.
    EXPECT_EQ(drain(), expected) << c.name;
    TearDown();
  }
}

TEST_F(BridgeTest, PresentationFollowsTheCallbacks) {
  EXPECT_TRUE(host().tracks().contains("TR_CAM"));  // replayed at join

  // A mute takes the camera out of the host's map although it is still published, and the unmute
  // puts it back.
  room.set_muted("cam", "TR_CAM", true);
  testkit::pump_main_loop();
  EXPECT_FALSE(host().tracks().contains("TR_CAM"));
  room.set_muted("cam", "TR_CAM", false);
  testkit::pump_main_loop();
  EXPECT_TRUE(host().tracks().contains("TR_CAM"));

  // A screen share enters the map even when it starts muted, unlike a camera muted during the
  // call. The microphone stays out because it has no picture.
  room.publish("cam", testkit::screen_share("TR_SS", /*muted=*/true));
  room.publish("cam", testkit::microphone("TR_MIC"));
  testkit::pump_main_loop();
  EXPECT_TRUE(host().tracks().contains("TR_SS"));
  EXPECT_FALSE(host().tracks().contains("TR_MIC"));
  EXPECT_EQ(host().tracks().at("TR_SS").source, "screen_share");

  room.unpublish("cam", "TR_CAM");
  testkit::pump_main_loop();
  EXPECT_FALSE(host().tracks().contains("TR_CAM"));
  EXPECT_TRUE(host().tracks().contains("TR_SS"));

  // TR_SS is the one track still in the map here, so an empty map shows that a departing
  // participant's tracks go too, without an unpublish for each.
  room.remove_participant("cam");
  testkit::pump_main_loop();
  EXPECT_TRUE(host().tracks().empty());
}

// The record carries the server's text unchanged in "error" and a fixed word derived from the
// error in "reason".
TEST_F(BridgeTest, ServerDisconnectQueuesReasonAndClearsTheHost) {
  room.server_disconnect({ErrorKind::participantRemoved, "Participant Removed By Admin"});
  EXPECT_EQ(
      drain(),
      (std::vector<json>{json::parse(
          R"({"type":"disconnected","error":"Participant Removed By Admin","reason":"participant_removed"})")}));
  // drain() has already pumped the loop, so the host has handled the disconnect by now.
  EXPECT_TRUE(host().tracks().empty());
}

// A speaker update yields a true record for each identity in the new set, including those already
// speaking, then a false one for those that dropped out. "a" is therefore reported as speaking
// twice in a row here.
TEST_F(BridgeTest, SpeakingSequence) {
  room.add_participant("a", "A");
  room.add_participant("b", std::nullopt);
  drain();
  // Leaves participantName out when no name is given, because a null value would not equal a
  // missing key.
  auto speaking = [](const char* identity, bool on, std::optional<std::string> name) {
    json record{{"type", "speakingChanged"},
                {"participantIdentity", identity},
                {"source", "microphone"},
                {"isSpeaking", on}};
    if (name) {
      record["participantName"] = *name;
    }
    return record;
  };
  room.set_speakers({"a"});
  EXPECT_EQ(drain(), (std::vector<json>{speaking("a", true, "A")}));
  // "b" joined without a display name, and the local participant "me" is reported without one, so
  // "a" is the only record with a name.
  room.set_speakers({"a", "b", "me"});
  EXPECT_EQ(drain(), (std::vector<json>{speaking("a", true, "A"), speaking("b", true, std::nullopt),
                                        speaking("me", true, std::nullopt)}));
  // Records for speakers who stopped carry the identity alone, even for "a", which has a display
  // name.
  room.set_speakers({});
  EXPECT_EQ(drain(), (std::vector<json>{speaking("a", false, std::nullopt),
                                        speaking("b", false, std::nullopt),
                                        speaking("me", false, std::nullopt)}));
  // The previous set was already empty, so there is nobody to report as stopped.
  room.set_speakers({});
  EXPECT_TRUE(drain().empty());
}

// If "a" survived the leave in the bridge's speaker set, the empty update in the second call would
// produce a false record for it.
TEST_F(BridgeTest, SpeakerSetStartsEmptyInANewCall) {
  room.add_participant("a", "A");
  room.set_speakers({"a"});
  run("leave");
  ASSERT_TRUE(join("bridge", "me").at("ok").get<bool>());
  drain();
  room.set_speakers({});
  EXPECT_TRUE(drain().empty());
}

// The stray room's delegate is an aliasing shared_ptr with an empty owner: it points at the
// engine's bridge without owning it, so releasing the room can't delete the bridge, and the engine
// has to outlive the room.
TEST_F(BridgeTest, CallbacksOfARoomTheEngineDoesNotHoldAreIgnored) {
  // A second room with the same bridge as delegate, attached to the same simulated room.
  auto stray =
      media::Room::create(std::shared_ptr<lumo::call_core::bridge::NativeCallCoreEventBridge>(
          std::shared_ptr<void>(), &engine.event_bridge()));
  // The outer optional stays empty until the callback runs, which separates "not answered yet"
  // from "answered with an error".
  std::optional<media::ClientResult<void>> connected;
  stray->connect("sim://bridge", "stray", {}, [&](auto result) { connected = result; });
  testkit::SimScenario::flush();
  ASSERT_TRUE(connected.has_value() && connected->has_value());

  room.add_participant("late", "Late");
  // The engine's room sees the stray room's participant join like any other; the stray
  // room's own callbacks (its view of "me" and "late") are not queued.
  const auto events = drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].at("participantIdentity"), "stray");
  EXPECT_EQ(events[1].at("participantIdentity"), "late");
  bool disconnected = false;
  stray->disconnect([&] { disconnected = true; });
  testkit::SimScenario::flush();
  EXPECT_TRUE(disconnected);
  // The stray room's departure is reported once, by the engine's room. Its own disconnect must not
  // queue a "disconnected" record, which would look like the end of the engine's call.
  const auto after = drain();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].at("type"), "participantDisconnected");
  EXPECT_EQ(after[0].at("participantIdentity"), "stray");
}

// Kinds with a reason of their own map directly. For others the description is searched, ignoring
// case, for "duplicate" and then "removed", so timedOut with "duplicate and removed" gives
// duplicate_identity. With neither word there is no reason at all.
TEST(DisconnectReason, ByKindThenByDescription) {
  using lumo::call_core::bridge::disconnect_reason;
  struct Case {
    ErrorKind kind;
    const char* description;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {ErrorKind::cancelled, "whatever", "client_initiated"},
      {ErrorKind::duplicateIdentity, "x", "duplicate_identity"},
      {ErrorKind::serverShutdown, "x", "server_shutdown"},
      {ErrorKind::participantRemoved, "x", "participant_removed"},
      {ErrorKind::roomDeleted, "x", "room_deleted"},
      {ErrorKind::unknown, "Duplicate session", "duplicate_identity"},
      {ErrorKind::unknown, "was REMOVED", "participant_removed"},
      {ErrorKind::timedOut, "duplicate and removed", "duplicate_identity"},
      {ErrorKind::failedToConnect, "network lost", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(disconnect_reason(ClientError{c.kind, c.description}), c.reason) << c.description;
  }
}

// Both screen share sources fold into one text, so audio and video of a share differ by track kind
// only. A data track has no text of its own and becomes "unknown". The leading dot of the mode
// text is part of the value seen in the reconnect records.
TEST(EventValues, KindsSourcesModes) {
  using namespace lumo::call_core::bridge;
  EXPECT_EQ(track_kind_text(media::TrackKind::audio), "audio");
  EXPECT_EQ(track_kind_text(media::TrackKind::video), "video");
  EXPECT_EQ(track_kind_text(media::TrackKind::data), "unknown");
  EXPECT_EQ(track_source_text(media::TrackSource::screenShareAudio), "screen_share");
  EXPECT_EQ(track_source_text(media::TrackSource::screenShareVideo), "screen_share");
  EXPECT_EQ(track_source_text(media::TrackSource::unknown), "unknown");
  EXPECT_EQ(reconnect_mode_text(media::ReconnectMode::full), ".full");
}

}  // namespace
}  // namespace call_core_test
