/*
 * Checks the presentation host's track table with entries that carry no video track. The first
 * test fixes how an identity is reduced to a participant key; the second upserts and removes
 * entries in sequence and reads the arrival stamps, where removals by participant compare those
 * keys.
 */
#include <gtest/gtest.h>

#include "presentation/presentation_host.h"
#include "recording_view_layer.h"

namespace {

using namespace lumo::call_core::presentation;

TEST(ParticipantKey, Examples) {
  // The prefix goes only when a number and some further text follow "_participant_"; otherwise the
  // identity is its own key. What follows the number is kept whole, underscores included.
  const std::pair<const char*, const char*> cases[] = {
      {"ab_participant_3_u42", "u42"},
      {"u42", "u42"},
      {"ab_participant_u42", "ab_participant_u42"},
      {"ab_participant_3_", "ab_participant_3_"},
      {"", ""},
      {"x_participant_1_a_b", "a_b"},
  };
  for (const auto& [identity, key] : cases) {
    EXPECT_EQ(participant_key(identity), key) << identity;
  }
}

NativeCallCorePresentationTrackEntry trackless_entry(std::string sid, std::string identity,
                                                     std::string source) {
  return {std::move(sid), std::move(identity), std::nullopt, std::move(source), nullptr};
}

TEST(PresentationHost, UpsertStampsAndRemovals) {
  auto owner = std::make_shared<NativeCallCorePresentationHost>(
      std::make_shared<lumo::call_core::testkit::RecordingViewLayer>());
  auto& host = *owner;
  host.upsertTrack(trackless_entry("s1", "ab_participant_1_u42", "camera"));
  host.upsertTrack(trackless_entry("s2", "u42", "screen_share"));
  host.upsertTrack(trackless_entry("s3", "other", "camera"));
  host.upsertTrack(trackless_entry("s1", "ab_participant_1_u42", "camera"));  // becomes the newest
  // The fourth upsert replaces the stamp 1 that s1 had.
  EXPECT_EQ(host.arrival_order("s1"), 4u);
  EXPECT_EQ(host.arrival_order("s2"), 2u);

  host.removeCameraPresentation("u42");  // matches s1 by participant key, keeps the share
  EXPECT_FALSE(host.tracks().contains("s1"));
  EXPECT_TRUE(host.tracks().contains("s2"));

  // Both identities reduce to u42, and with no source given the share goes too. Only s3 is left,
  // and removing an unknown id does not change that.
  host.removeTracks("zz_participant_9_u42", std::nullopt);
  EXPECT_FALSE(host.tracks().contains("s2"));
  host.removeTrack("missing");
  EXPECT_EQ(host.tracks().size(), 1u);

  host.clear();
  EXPECT_TRUE(host.tracks().empty());
  host.upsertTrack(trackless_entry("s9", "x", "camera"));
  // Clearing also resets the stamp counter.
  EXPECT_EQ(host.arrival_order("s9"), 1u);
}

}  // namespace
