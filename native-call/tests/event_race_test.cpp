// Room callbacks from several threads racing "drainEvents" and its hand-overs on the main
// thread. Meant for the ThreadSanitizer build; in every build it checks that no record is lost
// or duplicated and that each thread's records keep their order.
#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "bridge/event_bridge.h"
#include "main_loop.h"
#include "media/participant.h"
#include "media/room.h"
#include "sim_scenario.h"

namespace {

using namespace lumo::call_core;

TEST(EventRace, CallbacksRacingDrainsLoseNothing) {
  // Simulator state is shared by the tests in this process, so each one starts from a reset.
  testkit::SimScenario::reset();
  auto bridge = std::make_shared<bridge::NativeCallCoreEventBridge>();
  auto room = media::Room::create(bridge);
  bridge->set_active_room(room.get());

  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes it; the rest is captured by
    // reference and must outlive the threads, which the join below ensures.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // The identity carries thread and round, such as "2:17", so the reader can check each
        // thread's order separately.
        auto participant = std::make_shared<media::RemoteParticipant>(
            std::to_string(t) + ":" + std::to_string(i), std::nullopt);
        auto camera = std::make_shared<media::TrackPublication>(
            "TR_" + std::to_string(t) + "_" + std::to_string(i), media::TrackKind::video,
            media::TrackSource::camera, "camera");
        camera->set_track(
            std::make_shared<media::RemoteVideoTrack>(media::TrackSource::camera, "camera"));
        participant->add_publication(camera);
        bridge->participant_did_connect(*room, participant);
        bridge->participant_did_subscribe_track(*room, participant, camera);  // hands over
        bridge->did_update_speaking_participants(*room, {participant});
        bridge->participant_did_disconnect(*room, participant);  // removes again
      }
      finished.fetch_add(1);
    });
  }

  std::map<std::string, int> per_thread_next;
  std::size_t total = 0;
  // Counts each record but checks order on the connect records alone, since they occur once per
  // round.
  auto take = [&] {
    for (const auto& event : bridge->take_events()) {
      ++total;
      if (event.type != "participantConnected") {
        continue;
      }
      const auto& identity = *event.participantIdentity;
      const auto colon = identity.find(':');
      const auto thread = identity.substr(0, colon);
      const int index = std::stoi(identity.substr(colon + 1));
      // The expected index starts at 0. A lost record makes the index too high, a repeated one too
      // low; the next line then follows the index seen, so one loss does not fail all later
      // rounds.
      EXPECT_EQ(index, per_thread_next[thread]) << identity;
      per_thread_next[thread] = index + 1;
    }
  };
  // Runs hand-overs and takes records while the workers are still adding them. The iteration does
  // not block, so the loop keeps checking the counter.
  while (finished.load() < kThreads) {
    g_main_context_iteration(nullptr, FALSE);
    take();
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // Records and hand-overs may still be pending after the last pass of the loop, so both are
  // finished here once no worker can add more.
  testkit::pump_main_loop();
  take();

  // Per callback round: connected, subscribed, and speaking records (the speaker set changes
  // each time, so 1 or 2 of them), then disconnected.
  EXPECT_GE(total, static_cast<std::size_t>(kThreads * kPerThread * 4));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(per_thread_next[std::to_string(t)], kPerThread);
  }
  // Each round ends with a disconnect, so a hand-over that ran late and put its track back would
  // leave an entry here.
  EXPECT_TRUE(bridge->host().tracks().empty());
}

TEST(EventRace, ExecuteFromWorkersWhileTheClientThreadDeliversCallbacks) {
  testkit::SimScenario::reset();
  testkit::SimScenario room("race");
  EXPECT_NE(
      testkit::execute_from_worker(
          R"({"id":"j","method":"join","params":{"livekitUrl":"sim://race","token":"me","microphoneEnabled":"true"}})")
          .find("\"ok\":true"),
      std::string::npos);
  std::atomic<bool> stop{false};
  std::thread scenario([&] {
    for (int i = 0; i < 200 && !stop.load(); ++i) {
      room.add_participant("p" + std::to_string(i), std::nullopt);
      room.set_speakers({"p" + std::to_string(i), "me"});
    }
    stop.store(true);
    // Wakes the default main context in case it is waiting, so that the main thread gets to see
    // the stop flag.
    g_main_context_wakeup(nullptr);
  });
  std::size_t drained = 0;
  while (!stop.load()) {
    drained +=
        nlohmann::json::parse(testkit::execute_from_worker(R"({"id":"d","method":"drainEvents"})"))
            .at("result")
            .size();
  }
  scenario.join();
  // The last arrivals may have come after the loop's final drain, so one more drain is needed
  // before counting.
  testkit::pump_main_loop();
  drained +=
      nlohmann::json::parse(testkit::execute_from_worker(R"({"id":"d","method":"drainEvents"})"))
          .at("result")
          .size();
  // 200 arrivals, and speaking records for every current and previous speaker.
  EXPECT_GE(drained, 200u + 200u * 2u);
  testkit::execute_from_worker(R"({"id":"l","method":"leave"})");
}

}  // namespace
