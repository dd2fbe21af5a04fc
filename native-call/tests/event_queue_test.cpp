/*
 * Checks that the bounded event queue keeps the newest records in order, hands them over once, and
 * can be emptied without reading them.
 */
#include <gtest/gtest.h>

#include "bridge/event_queue.h"

namespace {

using lumo::call_core::bridge::EventQueue;
using lumo::call_core::protocol::NativeCallCoreEventPayload;

NativeCallCoreEventPayload event(int n) {
  NativeCallCoreEventPayload record;
  record.type = "participantConnected";
  record.participantIdentity = std::to_string(n);
  return record;
}

TEST(EventQueue, KeepsOrderAndDropsTheOldestWhenFull) {
  EventQueue queue(3);
  for (int n = 1; n <= 5; ++n) {
    queue.push(event(n));
  }
  // With room for 3, pushing 1 to 5 drops 1 and 2 and leaves 3, 4, 5. Taking also empties the
  // queue, so a second take finds nothing.
  const auto taken = queue.take_all();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].participantIdentity, std::optional<std::string>("3"));
  EXPECT_EQ(taken[2].participantIdentity, std::optional<std::string>("5"));
  EXPECT_TRUE(queue.take_all().empty());
}

TEST(EventQueue, ClearDropsEverything) {
  EventQueue queue;
  queue.push(event(1));
  queue.clear();
  EXPECT_EQ(queue.size(), 0u);
}

}  // namespace
