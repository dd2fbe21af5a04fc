/*
 * Drives screen sharing through the engine's commands against a fake desktop and a simulated room.
 * The fixture installs the desktop with sources that each stand for one listing case, and the
 * tests then list them, start, replace and stop shares, and read the outcome from the room's
 * signalling log and the number of running capturers. The last test adds a second participant,
 * which receives the shared picture and publishes a share of its own. Commands that need a room
 * come after a join, and events are drained before a step whose own events are checked.
 */
#include "call_core_fixture.h"
#include "fake_desktop.h"
#include "picture_test_support.h"
#include "sim_peer.h"

namespace call_core_test {
namespace {

using lumo::call_core::media::CapturableSource;
using lumo::call_core::media::CapturableSourceKind;
using lumo::call_core::media::ErrorKind;
using lumo::call_core::media::sim::Operation;
using lumo::call_core::testkit::FakeDesktop;
using lumo::call_core::testkit::SimPeer;
using Log = std::vector<std::string>;

// The display share and the window share are both compared with this one text, so the options must
// not vary with the source: the 400 by 300 window still logs 1920x1080@30.
const std::string kShareOptions =
    "capture=1920x1080@30 source=fake cursor=on appAudio=on broadcastExtension=off "
    "includeCurrentApplication=off excludedWindows=[] statistics=off name=none encoding=none "
    "screenShareEncoding=none simulcast=on simulcastLayers=[] screenShareSimulcastLayers=[] "
    "codec=h264 backupCodec=none degradation=automatic streamName=none";

CapturableSource display(std::uint32_t id, int w, int h) {
  CapturableSource source;
  source.id = id;
  source.width = w;
  source.height = h;
  return source;
}

// The size goes into both the plain and the frame fields, cut to whole numbers, so a test cannot
// tell which pair the listing reads.
CapturableSource window(std::uint32_t id, std::optional<std::string> owner,
                        std::optional<std::string> title, double w = 400, double h = 300) {
  CapturableSource source;
  source.kind = CapturableSourceKind::window;
  source.id = id;
  source.ownerName = std::move(owner);
  source.title = std::move(title);
  source.frameWidth = source.width = static_cast<int>(w);
  source.frameHeight = source.height = static_cast<int>(h);
  return source;
}

class ShareTest : public EngineTest {
 protected:
  // The fake desktop goes in after the base set-up and comes out after the base tear-down, so it
  // is still installed while the base class cleans up.
  void SetUp() override {
    EngineTest::SetUp();
    desktop = FakeDesktop::install();
    // Ids 7, 8 and 9 are listed. Window 10 is 99 wide where the listed ones are 400, and window 11
    // has no owner; both stay out of the listing.
    desktop->set_sources({display(7, 1920, 1080), window(8, "Zed", "Doc"),
                          window(9, "Alpha", std::nullopt), window(10, "Alpha", "narrow", 99, 300),
                          window(11, std::nullopt, "orphan")});
    // Window 9 gets no picture on purpose; its record is the one that must lack a preview.
    desktop->set_image(7, quadrant_image(192, 108));
    desktop->set_image(8, quadrant_image(40, 30));
  }
  void TearDown() override {
    EngineTest::TearDown();
    FakeDesktop::uninstall();
  }
  std::shared_ptr<FakeDesktop> desktop;
};

TEST_F(ShareTest, ListingRecordsInOrderWithPreviews) {
  const auto response = run("listScreenShareSources");
  ASSERT_TRUE(response.at("ok").get<bool>()) << response.dump();
  const auto& records = response.at("result");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].at("id"), "display-7");
  EXPECT_EQ(records[0].at("kind"), "display");
  EXPECT_EQ(records[0].at("name"), "桌面");
  EXPECT_EQ(records[0].at("detail"), "1920 x 1080");
  const auto preview = decode_png_data_url(records[0].at("previewUrl").get<std::string>());
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->width, 192);
  // The preview keeps the picture's 192 by 108, so (150, 90) lies right of 96 and below 54, in the
  // bottom-right quadrant.
  EXPECT_EQ(pixel_of(*preview, 150, 90), kQuadrants[3]);
  // Windows sorted by owner; no title leaves "detail" out; no picture leaves "previewUrl" out.
  EXPECT_EQ(records[1], json::parse(R"({"id":"window-9","kind":"window","name":"Alpha"})"));
  EXPECT_EQ(records[2].at("id"), "window-8");
  EXPECT_EQ(records[2].at("name"), "Zed");
  EXPECT_EQ(records[2].at("detail"), "Doc");
  EXPECT_TRUE(records[2].contains("previewUrl"));
  // Keys in the record's declared order, as the response text carries them.
  const auto text =
      lumo::call_core::testkit::run_command(engine, command("listScreenShareSources"));
  // Plain nlohmann::json sorts object keys by name, which would hide the order in the text, so the
  // raw response is parsed again with the order-keeping type.
  const auto ordered = nlohmann::ordered_json::parse(text).at("result").at(2);
  std::vector<std::string> order;
  for (const auto& [key, value] : ordered.items()) {
    order.push_back(key);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"id", "kind", "name", "detail", "previewUrl"}));

  // The listing's own error text must come back to the caller unchanged.
  desktop->fail_next_listing({ErrorKind::invalidState, "screen capture refused"});
  EXPECT_EQ(run("listScreenShareSources"), failure("screen capture refused"));
}

TEST_F(ShareTest, ParametersAndTheRoomAreCheckedFirst) {
  // With no room joined, even switching a share off is refused, and a well-formed source id makes
  // no difference.
  EXPECT_EQ(run("setScreenShareEnabled", {{"enabled", "false"}}), failure("room is not connected"));
  EXPECT_EQ(run("setScreenShareEnabled", {{"enabled", "true"}, {"sourceId", "display-7"}}),
            failure("room is not connected"));
  // Still without a room, a malformed flag gets its own error, which shows that the flag is read
  // before the room is checked.
  EXPECT_EQ(run("setScreenShareEnabled", {{"enabled", "yes"}}), failure("enabled is required"));
  SimScenario room("share");
  ASSERT_EQ(join("share", "me"), kSuccess);
  struct Case {
    json params;
    const char* error;
  };
  // Ids match as exact text: a leading zero or a capital letter finds nothing. Windows 10 and 11
  // exist on the desktop but are refused like unknown ids, so only what the listing offers can be
  // shared.
  const Case cases[] = {
      {{{"enabled", "true"}}, "screen share source is required"},
      {{{"enabled", "true"}, {"sourceId", ""}}, "screen share source is required"},
      {{{"enabled", "true"}, {"sourceId", "display-07"}}, "screen share source not found"},
      {{{"enabled", "true"}, {"sourceId", "window-10"}}, "screen share source not found"},
      {{{"enabled", "true"}, {"sourceId", "window-11"}}, "screen share source not found"},
      {{{"enabled", "true"}, {"sourceId", "Display-7"}}, "screen share source not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("setScreenShareEnabled", c.params), failure(c.error)) << c.params.dump();
  }
  // None of the refused requests may have reached the room; a publish would show up after the
  // join.
  EXPECT_EQ(room.signalling_log(), (Log{"join me"}));
  // Starting a share lists the sources to find the id, so a listing failure ends the command with
  // the listing's error rather than "not found".
  desktop->fail_next_listing({ErrorKind::invalidState, "screen capture refused"});
  EXPECT_EQ(run("setScreenShareEnabled", {{"enabled", "true"}, {"sourceId", "display-7"}}),
            failure("screen capture refused"));
}

TEST_F(ShareTest, ASecondShareEndsTheFirstAndAFailedOneLeavesNone) {
  SimScenario room("two");
  ASSERT_EQ(join("two", "me"), kSuccess);
  // The kind the executable sends beside the id is never read.
  EXPECT_EQ(run("setScreenShareEnabled",
                {{"enabled", "true"}, {"sourceId", "display-7"}, {"sourceKind", "window"}}),
            kSuccess);
  EXPECT_EQ(room.signalling_log(),
            (Log{"join me", "publish TR_VL1 screen_share", "options TR_VL1 " + kShareOptions}));
  EXPECT_EQ(desktop->running_capturers(), 1);
  // No entry goes to the presentation by this method.
  EXPECT_TRUE(engine.event_bridge().host().tracks().empty());

  EXPECT_EQ(run("setScreenShareEnabled", {{"enabled", "true"}, {"sourceId", "window-8"}}),
            kSuccess);
  auto log = room.signalling_log();
  // The first three entries belong to the join and the first share. What follows shows the order
  // of a replacement: the old track is withdrawn before the new one is published.
  EXPECT_EQ(Log(log.begin() + 3, log.end()), (Log{"unpublish TR_VL1", "publish TR_VL2 screen_share",
                                                  "options TR_VL2 " + kShareOptions}));
  EXPECT_EQ(desktop->running_capturers(), 1);

  // The running share is taken down before the new publish is tried, so a refused publish leaves
  // no share at all: the last log entry withdraws the window's track and its capturer has stopped.
  SimScenario::fail_next(Operation::publish, {ErrorKind::publishFailed, "publish refused"});
  EXPECT_EQ(run("setScreenShareEnabled", {{"enabled", "true"}, {"sourceId", "display-7"}}),
            failure("publish refused"));
  log = room.signalling_log();
  EXPECT_EQ(log.back(), "unpublish TR_VL2");
  EXPECT_EQ(engine.screen_share_publication(), nullptr);
  EXPECT_EQ(desktop->running_capturers(), 0);

  // Switching off when nothing is shared succeeds.
  EXPECT_EQ(run("setScreenShareEnabled", {{"enabled", "false"}}), kSuccess);
}

TEST_F(ShareTest, RoomsOnOneSimulatedRoomSeeEachOtherAndCarryPictures) {
  SimScenario room("duo");
  ASSERT_EQ(join("duo", "me|Me"), kSuccess);
  // Throws away what the join itself queued, so the next drain holds just the peer's arrival.
  drain();
  auto peer = SimPeer::create();
  // The text before the bar becomes the identity and the text after it the name, as the event
  // fields below show.
  ASSERT_TRUE(peer->join("sim://duo", "peer|Peer").has_value());
  auto events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("type"), "participantConnected");
  EXPECT_EQ(events[0].at("participantIdentity"), "peer");
  EXPECT_EQ(events[0].at("participantName"), "Peer");
  ASSERT_EQ(peer->room()->remote_participants().count("me"), 1u);

  ASSERT_EQ(run("setScreenShareEnabled", {{"enabled", "true"}, {"sourceId", "display-7"}}),
            kSuccess);
  // Subscription and frames reach the peer asynchronously, so each is awaited with a limit instead
  // of being read at once.
  ASSERT_TRUE(peer->wait_for_callback("subscribed me TR_VL1 screen_share", 2000));
  ASSERT_TRUE(peer->wait_for_frames("TR_VL1", 3, 3000));
  const auto picture = peer->latest_frame("TR_VL1");
  // The peer gets the fake's 192 by 108 picture, not the 1920 by 1080 of the display record. (10,
  // 10) is in the top-left quadrant and (180, 100) in the bottom-right one.
  ASSERT_EQ(picture->width, 192);
  EXPECT_EQ(pixel_of(*picture, 10, 10), kQuadrants[0]);
  EXPECT_EQ(pixel_of(*picture, 180, 100), kQuadrants[3]);

  // The peer's own share reaches the engine's presentation table.
  const auto sid =
      peer->publish_video(lumo::call_core::media::TrackSource::screenShareVideo, "screen_share");
  ASSERT_TRUE(sid.has_value());
  // The track is handed to the presentation table on the main loop, so the loop has to run before
  // the table is read.
  lumo::call_core::testkit::pump_main_loop();
  const auto& tracks = engine.event_bridge().host().tracks();
  ASSERT_TRUE(tracks.contains(*sid));
  EXPECT_EQ(tracks.at(*sid).participantIdentity, "peer");

  ASSERT_EQ(run("setScreenShareEnabled", {{"enabled", "false"}}), kSuccess);
  EXPECT_TRUE(peer->wait_for_callback("unsubscribed me TR_VL1 screen_share", 2000));
  // Clears what the share and its end have queued, so that the last event after the peer leaves
  // comes from its departure.
  drain();
  peer->leave();
  events = drain();
  ASSERT_FALSE(events.empty());
  // Other records may come before it; the disconnect has to be the final one.
  EXPECT_EQ(events.back().at("type"), "participantDisconnected");
  EXPECT_FALSE(engine.event_bridge().host().tracks().contains(*sid));
}

}  // namespace
}  // namespace call_core_test
