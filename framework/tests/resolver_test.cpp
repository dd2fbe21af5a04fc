/*
 * Checks that a Resolver delivers one answer, on the main thread, whichever thread gives it. Given
 * on the main thread, the answer is delivered inside the call; given on a worker, it waits until
 * the main context is iterated. The fixture marks the test's own thread as the main one, and
 * drain_main_loop() runs what has been posted to it.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "lumo/framework/invoke.h"
#include "runtime/main_thread.h"

namespace lumo::framework {
namespace {

struct Delivered {
  int count = 0;
  bool ok = false;
  Json value;
  std::thread::id thread;
};

// The deliver function keeps a reference to `out`, so `out` must outlive the resolver and any
// delivery still queued.
Resolver resolver_into(Delivered& out, const char* command = "cmd") {
  return Resolver(command, [&out](bool ok, Json value) {
    ++out.count;
    out.ok = ok;
    out.value = std::move(value);
    out.thread = std::this_thread::get_id();
  });
}

void drain_main_loop() {
  // FALSE keeps the iteration from blocking; it returns false once nothing is ready, which ends
  // the loop.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override { runtime::mark_main_thread(); }
};

TEST_F(ResolverTest, FirstAnswerWinsOnTheMainThread) {
  Delivered out;
  Resolver resolver = resolver_into(out);
  resolver.resolve(1);
  resolver.reject("late");
  resolver.resolve(2);
  EXPECT_TRUE(resolver.answered());
  EXPECT_EQ(out.count, 1);
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.value, 1);
}

TEST_F(ResolverTest, AnswerFromAWorkerArrivesOnTheMainThread) {
  Delivered out;
  Resolver resolver = resolver_into(out);
  std::thread worker([resolver] { resolver.reject(Json{{"code", "E"}, {"message", "m"}}); });
  worker.join();
  EXPECT_EQ(out.count, 0) << "delivered before the main loop ran";
  drain_main_loop();
  EXPECT_EQ(out.count, 1);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value, (Json{{"code", "E"}, {"message", "m"}}));
  EXPECT_EQ(out.thread, std::this_thread::get_id());
}

TEST_F(ResolverTest, DroppedUnansweredRejectsOnce) {
  Delivered out;
  { Resolver resolver = resolver_into(out, "db_query"); }
  drain_main_loop();
  EXPECT_EQ(out.count, 1);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value, "Command db_query ended without an answer");
}

TEST_F(ResolverTest, CopiesShareOneAnswer) {
  Delivered out;
  {
    Resolver first = resolver_into(out);
    Resolver second = first;
    // The answer through one copy settles both: neither the later answer nor the end of the two
    // copies adds a delivery.
    second.resolve("from copy");
    first.resolve("ignored");
  }
  drain_main_loop();
  EXPECT_EQ(out.count, 1);
  EXPECT_EQ(out.value, "from copy");
}

// What the deliver function holds (a web view's reply) may only be released on the main thread,
// also when the main loop delivers before the answering worker is done: each answer below races
// a main loop that spins, and every holder must end on the main thread.
TEST_F(ResolverTest, WhatTheAnswerHoldsIsReleasedOnTheMainThread) {
  struct Holder {
    std::atomic<int>* off_main;
    ~Holder() {
      if (!runtime::on_main_thread())
        off_main->fetch_add(1);
    }
  };
  std::atomic<int> off_main{0};
  constexpr int kAnswers = 2000;
  for (int i = 0; i < kAnswers; ++i) {
    std::atomic<bool> delivered{false};
    auto holder = std::make_shared<Holder>(Holder{&off_main});
    Resolver resolver("cmd", [holder, &delivered](bool, Json) { delivered.store(true); });
    // Leaves the deliver function with the last reference, so the holder ends on the thread that
    // destroys that function.
    holder.reset();
    // Moved, so the test's thread keeps no copy of its own that would hide a release on the
    // worker.
    std::thread worker([resolver = std::move(resolver)] { resolver.resolve(1); });
    while (!delivered.load())
      g_main_context_iteration(nullptr, FALSE);
    worker.join();
    // Runs whatever is still queued, so a release posted to the main loop happens within this
    // round.
    drain_main_loop();
  }
  EXPECT_EQ(off_main.load(), 0) << "answers whose holder ended on a worker thread";
}

}  // namespace
}  // namespace lumo::framework
