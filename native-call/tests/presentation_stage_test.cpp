// The presentation host over a view layer without a display: the stage's choice of track,
// the camera stages' tiles, failures and windows going away.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "presentation/presentation_host.h"
#include "recording_view_layer.h"

namespace {

using namespace lumo::call_core::presentation;
using lumo::call_core::media::RemoteVideoTrack;
using lumo::call_core::media::TrackSource;
using lumo::call_core::protocol::Params;
using lumo::call_core::testkit::RecordedView;
using lumo::call_core::testkit::RecordingViewLayer;
using nlohmann::json;

// Plain numbers under which the fake layer registers its windows; they point to no real memory.
constexpr std::uint64_t kWindow = 0x5000;
constexpr std::uint64_t kOtherWindow = 0x6000;
// The area starts 40 down and is 2000 by 1600. The tests send a viewport of 1000 by 800, so page
// positions and sizes double, and 40 is added to y.
const ReferenceGeometry kWebView{{0, 40, 2000, 1600}, 1600, true};

std::shared_ptr<RemoteVideoTrack> video() {
  return std::make_shared<RemoteVideoTrack>(TrackSource::camera, "v");
}

// The default argument is evaluated on each call, so every entry gets its own track and tests can
// tell them apart by pointer.
NativeCallCorePresentationTrackEntry entry(std::string sid, std::string identity,
                                           std::string source,
                                           std::shared_ptr<RemoteVideoTrack> track = video()) {
  return {std::move(sid), std::move(identity), std::nullopt, std::move(source), std::move(track)};
}

// A complete set of stage parameters; as page units double, this rectangle lands at (200, 50 * 2 +
// 40 = 140) and measures 600 by 400.
Params stage_params(std::uint64_t window = kWindow) {
  return {{"x", "100"},
          {"y", "50"},
          {"width", "300"},
          {"height", "200"},
          {"viewportWidth", "1000"},
          {"viewportHeight", "800"},
          {"nsWindowPtr", std::to_string(window)},
          {"windowLabel", "main"}};
}

// Unlike the stage parameters, these fields are real JSON numbers and booleans, which the frames
// reader insists on.
json frame(std::string identity, double x = 0, double y = 0, double w = 160, double h = 90) {
  return json{{"participantIdentity", identity},
              {"x", x},
              {"y", y},
              {"width", w},
              {"height", h},
              {"viewportWidth", 1000},
              {"viewportHeight", 800},
              {"mirrored", false},
              {"displayName", identity},
              {"showDisplayName", true},
              {"microphoneEnabled", true},
              {"isSpeaking", false},
              {"isSharingScreen", false},
              {"recordingActive", false}};
}

// The list travels as JSON text inside one string parameter.
Params frames_params(const json& frames, std::uint64_t window = kWindow) {
  return {{"nsWindowPtr", std::to_string(window)}, {"frames", frames.dump()}};
}

class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = layer->add_window(kWindow, kWebView);
    other = layer->add_window(kOtherWindow, kWebView);
  }
  // The cast holds because the recording layer is the one that creates the views. With no
  // container the result is null.
  RecordedView* stage_view() { return static_cast<RecordedView*>(host->container_view().get()); }
  // Returns null both when the window has no camera stage and when the stage has no view for that
  // identity, so a null result does not tell the two apart.
  RecordedView* tile(std::uint64_t address, const std::string& identity) {
    const auto& stages = host->camera_stages();
    const auto stage = stages.find(address);
    if (stage == stages.end()) {
      return nullptr;
    }
    const auto it = stage->second.containers.find(identity);
    return it == stage->second.containers.end() ? nullptr
                                                : static_cast<RecordedView*>(it->second.get());
  }

  // Declared before the host because members are initialised in this order and the host is built
  // from the layer.
  std::shared_ptr<RecordingViewLayer> layer = std::make_shared<RecordingViewLayer>();
  std::shared_ptr<NativeCallCorePresentationHost> host =
      std::make_shared<NativeCallCorePresentationHost>(layer);
  std::shared_ptr<lumo::call_core::testkit::RecordingWindow> window;
  std::shared_ptr<lumo::call_core::testkit::RecordingWindow> other;
};

TEST_F(StageTest, IncompleteFramesClearTheStageAndSucceed) {
  ASSERT_TRUE(host->setStageFrame(stage_params()).has_value());
  EXPECT_TRUE(host->is_stage_visible());
  for (const char* bad : {" 12", "12 ", "12px", "", "abc"}) {
    auto params = stage_params();
    params["x"] = bad;
    // Placed again before each bad value, so every round shows the stage going from visible to
    // cleared.
    ASSERT_TRUE(host->setStageFrame(stage_params()).has_value());
    EXPECT_TRUE(host->setStageFrame(params).has_value()) << bad;
    EXPECT_FALSE(host->is_stage_visible()) << bad;
    EXPECT_EQ(host->stage_frame(), std::nullopt);
  }
  // A pointer that cannot be parsed counts as missing, so the stage is cleared with success. A
  // pointer that parses but names no window is an error, as the next test shows.
  auto no_window = stage_params();
  no_window["nsWindowPtr"] = "abc";
  EXPECT_TRUE(host->setStageFrame(no_window).has_value());
  EXPECT_TRUE(host->setStageFrame({}).has_value());
  auto exponent = stage_params();
  exponent["x"] = "1e1";
  ASSERT_TRUE(host->setStageFrame(exponent).has_value());
  // An exponent is accepted as a number: 10 page units become 20.
  EXPECT_EQ(host->stage_frame()->x, 20);
  exponent["x"] = "nan";
  // NaN counts as a number here and does not clear the stage; the position falls back to 0.
  ASSERT_TRUE(host->setStageFrame(exponent).has_value());
  EXPECT_EQ(host->stage_frame()->x, 0);
}

TEST_F(StageTest, FrameFailuresChangeNothing) {
  ASSERT_TRUE(host->setStageFrame(stage_params()).has_value());
  // Kept to show that each failure leaves the stage exactly where it was, in contrast to
  // incomplete parameters, which clear it.
  const auto placed = host->stage_frame();
  struct Case {
    std::string pointer;
    const char* error;
  };
  layer->add_window(0x7000, std::nullopt);  // a window without a content view
  // Zero in either spelling parses, but names no window, like any unregistered number. A window
  // that is found but has no content view gets a different error.
  const Case cases[] = {{"0", "nsWindowPtr is invalid"},
                        {"-0", "nsWindowPtr is invalid"},
                        {"12345", "nsWindowPtr is invalid"},  // no window there
                        {std::to_string(0x7000), "main window content view unavailable"}};
  for (const auto& c : cases) {
    auto params = stage_params();
    params["nsWindowPtr"] = c.pointer;
    const auto result = host->setStageFrame(params);
    ASSERT_FALSE(result.has_value()) << c.pointer;
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(host->stage_frame(), placed);
  }
  auto plus = stage_params();
  // A leading plus is part of the accepted spelling, so this finds the same window.
  plus["nsWindowPtr"] = "+" + std::to_string(kWindow);
  EXPECT_TRUE(host->setStageFrame(plus).has_value());
}

TEST_F(StageTest, TheShareUpsertedLastIsShown) {
  ASSERT_TRUE(host->setStageFrame(stage_params()).has_value());
  EXPECT_EQ(host->container_view(), nullptr);  // no share yet: placed, nothing created
  EXPECT_EQ(host->stage_frame(), (Rect{200, 140, 600, 400}));

  host->upsertTrack(entry("cam", "u1", "camera"));
  EXPECT_EQ(host->container_view(), nullptr);  // cameras never show on the stage

  auto a = entry("A", "u1", "screen_share");
  auto b = entry("B", "u2", "screen_share");
  host->upsertTrack(a);
  // The raw pointer is kept to prove that the same view is reused through all the track changes
  // below.
  auto* view = stage_view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->frame, (Rect{200, 140, 600, 400}));
  EXPECT_EQ(view->style.layout, LayoutMode::fit);
  host->upsertTrack(b);
  EXPECT_EQ(host->active_track_sid(), "B");
  EXPECT_EQ(view->track, b.track);
  // With the newest share gone, the stage falls back to the one before it.
  host->removeTrack("B");
  EXPECT_EQ(view->track, a.track);
  host->upsertTrack(b);
  host->upsertTrack(a);  // upserted again: newest
  EXPECT_EQ(view->track, a.track);
  // This identity reduces to u1, and with no source named it takes A as well as the camera. B goes
  // next, so no share is left.
  host->removeTracks("x_participant_1_u1", std::nullopt);
  host->removeTrack("B");
  EXPECT_EQ(stage_view(), view);  // hidden, kept
  EXPECT_TRUE(view->hidden);
  EXPECT_EQ(view->track, nullptr);
  // Counts creations over the whole test so far: tracks were swapped within one view.
  EXPECT_EQ(window->content->created, 1);

  // A new rectangle only moves the container.
  host->upsertTrack(a);
  auto moved = stage_params();
  moved["x"] = "0";
  ASSERT_TRUE(host->setStageFrame(moved).has_value());
  EXPECT_EQ(stage_view(), view);
  EXPECT_EQ(view->frame.x, 0);
  EXPECT_FALSE(view->hidden);
}

TEST_F(StageTest, ClearForgetsEverythingAndStampsStartAgain) {
  ASSERT_TRUE(host->setStageFrame(stage_params()).has_value());
  host->upsertTrack(entry("A", "u1", "screen_share"));
  host->upsertTrack(entry("B", "u1", "camera"));
  auto* view = stage_view();
  host->clear();
  // The container must leave the window's content view as well, not just be forgotten by the host.
  EXPECT_TRUE(view == nullptr || window->content->subviews.empty());
  EXPECT_EQ(host->container_view(), nullptr);
  EXPECT_EQ(host->content_view(), nullptr);
  EXPECT_TRUE(host->tracks().empty());
  // The two entries before the clear used stamps 1 and 2; the new one gets 1 again.
  host->upsertTrack(entry("C", "u1", "camera"));
  EXPECT_EQ(host->arrival_order("C"), 1u);
}

TEST_F(StageTest, ParticipantKeysMatchAcrossIdentityForms) {
  host->upsertTrack(entry("s1", "u42", "camera"));
  host->upsertTrack(entry("s2", "ab_participant_3_u42", "screen_share"));
  host->upsertTrack(entry("s3", "ab_participant_3_u42", "camera"));
  host->upsertTrack(entry("s4", "u7", "camera"));
  // The plain identity matches the prefixed ones by key, so s1 and s3 go. The share s2 has the key
  // but another source, and s4 has another key.
  host->removeTracks("u42", std::string("camera"));
  EXPECT_EQ(host->tracks().size(), 2u);
  EXPECT_TRUE(host->tracks().contains("s2"));
  // Without a source, the remaining share of the same participant goes too.
  host->removeTracks("u42", std::nullopt);
  EXPECT_EQ(host->tracks().size(), 1u);
  EXPECT_TRUE(host->tracks().contains("s4"));
}

TEST_F(StageTest, TilesComeWithTheirTracksAndReuseTheirViews) {
  // Frames before the track: no tile, the frame stays.
  ASSERT_TRUE(host->setCameraStageFrames(frames_params(json::array({frame("room_participant_web_u7",
                                                                          100.25, -5, 300, 200)})))
                  .has_value());
  // The frame is stored even though no view can be made yet; the later upsert relies on that.
  EXPECT_EQ(tile(kWindow, "room_participant_web_u7"), nullptr);
  EXPECT_EQ(host->camera_stages().at(kWindow).frames.size(), 1u);

  const auto track = video();
  // The track arrives under a "desktop" identity and the frame names a "web" one. Both reduce to
  // u7, so the tile is found by key but stored under the frame's identity.
  host->upsertTrack(entry("c7", "room_participant_desktop_u7", "camera", track));
  auto* view = tile(kWindow, "room_participant_web_u7");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->track, track);
  // Across, 100.25 * 2 = 200.5 is rounded to 201. Down, -5 is held at the top edge, 40, and the
  // height stays 400, so the tile is moved and not cropped.
  EXPECT_EQ(view->frame, (Rect{201, 40, 600, 400}));
  EXPECT_EQ(view->style.layout, LayoutMode::fill);
  EXPECT_EQ(view->style.cornerRadius, 8);
  ASSERT_TRUE(view->overlay.has_value());
  EXPECT_FALSE(view->overlay->nameBackground.hidden);

  // A new list moves the same view; the layout mode stays as created.
  auto moved = frame("room_participant_web_u7", 0, 0, 160, 90);
  moved["showDisplayName"] = false;
  moved["mirrored"] = true;
  ASSERT_TRUE(host->setCameraStageFrames(frames_params(json::array({moved}))).has_value());
  EXPECT_EQ(tile(kWindow, "room_participant_web_u7"), view);
  // Here 160 by 90 doubles to 320 by 180 at the area's origin.
  EXPECT_EQ(view->frame, (Rect{0, 40, 320, 180}));
  EXPECT_TRUE(view->mirrored);
  EXPECT_EQ(view->style.layout, LayoutMode::fill);
  EXPECT_TRUE(view->overlay->nameBackground.hidden);
  // Upserts of a participant without a frame must neither create a view nor rebuild the existing
  // one, as the creation count shows.
  for (int i = 0; i < 5; ++i) {
    host->upsertTrack(entry("other" + std::to_string(i), "u9", "camera"));
  }
  EXPECT_EQ(window->content->created, 1);

  // Its entries leave the table: the tile goes, the frame stays.
  host->removeTracks("u7", std::nullopt);
  EXPECT_EQ(tile(kWindow, "room_participant_web_u7"), nullptr);
  EXPECT_TRUE(view == nullptr || window->content->subviews.empty());
  // Because the frame stays, the tile could come back with a new track of u7; compare removing a
  // camera presentation, which drops the frame as well.
  EXPECT_EQ(host->camera_stages().at(kWindow).frames.size(), 1u);
}

TEST_F(StageTest, ALaterFrameOfTheSameIdentityWins) {
  host->upsertTrack(entry("c1", "u1", "camera"));
  ASSERT_TRUE(
      host->setCameraStageFrames(frames_params(json::array({frame("u1", 0), frame("u1", 500)})))
          .has_value());
  // Frames are kept by identity, so the second one replaces the first: 500 * 2 = 1000.
  EXPECT_EQ(tile(kWindow, "u1")->frame.x, 1000);
}

TEST_F(StageTest, EmptyListsForgetOneStageOrAll) {
  host->upsertTrack(entry("c1", "u1", "camera"));
  ASSERT_TRUE(host->setCameraStageFrames(frames_params(json::array({frame("u1")}))).has_value());
  ASSERT_TRUE(host->setCameraStageFrames(frames_params(json::array({frame("u1")}), kOtherWindow))
                  .has_value());
  ASSERT_EQ(host->camera_stages().size(), 2u);

  // "[]" (or no "frames") for a window with a stage: only that stage goes.
  ASSERT_TRUE(
      host->setCameraStageFrames({{"nsWindowPtr", std::to_string(kOtherWindow)}}).has_value());
  EXPECT_EQ(host->camera_stages().size(), 1u);
  EXPECT_TRUE(other->content->subviews.empty());
  EXPECT_EQ(window->content->subviews.size(), 1u);

  // "[]" for a window without one: every stage goes.
  ASSERT_TRUE(host->setCameraStageFrames(frames_params(json::array(), kOtherWindow)).has_value());
  EXPECT_TRUE(host->camera_stages().empty());
  EXPECT_TRUE(window->content->subviews.empty());
}

TEST_F(StageTest, CameraStageFailuresTouchNothing) {
  host->upsertTrack(entry("c1", "u1", "camera"));
  ASSERT_TRUE(host->setCameraStageFrames(frames_params(json::array({frame("u1")}))).has_value());
  layer->add_window(0x7000, std::nullopt);
  struct Case {
    Params params;
    std::string error;
  };
  auto text_flag = frame("u1");
  text_flag["mirrored"] = "true";
  // Here a missing or unreadable pointer is an error, while the presentation stage takes it as a
  // request to clear. The first row shows that even an empty list, which otherwise removes stages,
  // does nothing without a window.
  const Case cases[] = {
      {{{"frames", "[]"}}, "native camera stage host is unavailable"},
      {{{"nsWindowPtr", ""}}, "native camera stage host is unavailable"},
      {{{"nsWindowPtr", "0"}}, "native camera stage host is unavailable"},
      {{{"nsWindowPtr", "-0"}}, "native camera stage host is unavailable"},
      {{{"nsWindowPtr", "abc"}}, "native camera stage host is unavailable"},
      {{{"nsWindowPtr", "999"}}, "native camera stage host is unavailable"},
      {{{"nsWindowPtr", std::to_string(0x7000)}}, "main window content view unavailable"},
  };
  for (const auto& c : cases) {
    const auto result = host->setCameraStageFrames(c.params);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
  // An object instead of an array, an array with one wrongly typed field and cut-off text all have
  // to fail; only the presence of an error text is checked, not its wording.
  for (const auto& bad :
       {json::object().dump(), json::array({text_flag}).dump(), std::string("[")}) {
    const auto result =
        host->setCameraStageFrames({{"nsWindowPtr", std::to_string(kWindow)}, {"frames", bad}});
    ASSERT_FALSE(result.has_value()) << bad;
    EXPECT_FALSE(result.error().empty());
  }
  // The stage from before the failures still has its tile and its frame.
  EXPECT_NE(tile(kWindow, "u1"), nullptr);
  EXPECT_EQ(host->camera_stages().at(kWindow).frames.size(), 1u);
}

TEST_F(StageTest, RemovingACameraPresentationReachesEveryWindow) {
  host->upsertTrack(entry("c1", "u1", "camera"));
  host->upsertTrack(entry("c2", "u2", "camera"));
  // One participant is named by a prefixed identity, so the removal by plain "u1" has to match
  // through the key.
  const auto both = json::array({frame("x_participant_1_u1"), frame("u2")});
  ASSERT_TRUE(host->setCameraStageFrames(frames_params(both)).has_value());
  ASSERT_TRUE(host->setCameraStageFrames(frames_params(both, kOtherWindow)).has_value());

  // No window is given, so the host goes through all its stages and drops both the tile and the
  // stored frame; u2 keeps its tile in each.
  host->removeCameraPresentation("u1");
  for (const auto address : {kWindow, kOtherWindow}) {
    EXPECT_EQ(tile(address, "x_participant_1_u1"), nullptr);
    EXPECT_NE(tile(address, "u2"), nullptr);
    EXPECT_FALSE(host->camera_stages().at(address).frames.contains("x_participant_1_u1"));
  }
  // A later track of u1 brings no tile back: its frame is gone.
  host->upsertTrack(entry("c3", "u1", "camera"));
  EXPECT_EQ(tile(kWindow, "x_participant_1_u1"), nullptr);
  // Taken out again so that c2 is the last entry, which the next step depends on.
  host->removeTrack("c3");

  // No camera or share left: every stage and the presentation stage go.
  ASSERT_TRUE(host->setStageFrame(stage_params()).has_value());
  // This empties the track table, and the host then drops the stages by itself, including the
  // visible presentation stage that has no share to show.
  host->removeCameraPresentation("u2");
  EXPECT_TRUE(host->camera_stages().empty());
  EXPECT_FALSE(host->is_stage_visible());
}

TEST_F(StageTest, ADestroyedWindowTakesItsStagesAlong) {
  host->upsertTrack(entry("c1", "u1", "camera"));
  host->upsertTrack(entry("s1", "u1", "screen_share"));
  ASSERT_TRUE(host->setCameraStageFrames(frames_params(json::array({frame("u1")}))).has_value());
  ASSERT_TRUE(host->setCameraStageFrames(frames_params(json::array({frame("u1")}), kOtherWindow))
                  .has_value());
  ASSERT_TRUE(host->setStageFrame(stage_params()).has_value());
  ASSERT_NE(host->container_view(), nullptr);

  // The host has to hear of this from the layer; no command is sent. Stages of the destroyed
  // window must go, since their views belonged to its content.
  layer->destroy_window(kWindow);
  EXPECT_FALSE(host->camera_stages().contains(kWindow));
  EXPECT_TRUE(host->camera_stages().contains(kOtherWindow));
  EXPECT_EQ(host->container_view(), nullptr);
  EXPECT_FALSE(host->is_stage_visible());
  EXPECT_EQ(host->content_view(), nullptr);
  // The tracks belong to the call and not to a window, so both entries stay and can be shown in
  // another one.
  EXPECT_EQ(host->tracks().size(), 2u);

  // The address no longer names a window.
  EXPECT_EQ(host->setStageFrame(stage_params()).error(), "nsWindowPtr is invalid");
}

}  // namespace
