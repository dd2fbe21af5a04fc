/*
 * Checks that an exception inside a method still produces an error reply, and that spawned child
 * tasks overlap. `answer_of` drives a task from ordinary code by running the main loop until its
 * callback has stored the text.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/main_thread_awaiter.h"
#include "async/task.h"
#include "engine/respond.h"
#include "main_loop.h"

namespace {

using namespace lumo::call_core;

async::Task<protocol::MethodOutcome> throwing_method() {
  throw std::runtime_error("boom");
  // Never reached, but its presence makes this a coroutine, so the exception is raised inside the
  // task and not at the call that creates it.
  co_return protocol::empty_result();
}

std::string answer_of(async::Task<std::string> task) {
  std::optional<std::string> answer;
  async::start_detached<std::string>(
      std::move(task), [&](std::string text) { answer = std::move(text); },
      [](std::exception_ptr) { return std::string("escaped"); });
  testkit::run_main_loop_until([&] { return answer.has_value(); });
  return *answer;
}

TEST(Respond, AnExceptionInsideAMethodStillAnswers) {
  const auto response = nlohmann::json::parse(answer_of(engine::respond("x-1", throwing_method())));
  EXPECT_EQ(response.at("id"), "x-1");
  EXPECT_EQ(response.at("ok"), false);
  EXPECT_EQ(response.at("error"), "native call method failed: boom");
  EXPECT_FALSE(response.contains("result"));
}

// Replying from a separate thread lets `step` suspend between its two log lines.
async::ReplyAwaiter<bool> reply_from_another_thread() {
  return async::on_main<bool>(
      [](std::function<void(bool)> reply) { std::thread([reply] { reply(true); }).detach(); });
}

// A step that waits for a reply given later from another thread, logging where it is.
async::Task<bool> step(std::vector<std::string>& log, std::string name) {
  log.push_back(name + ":start");
  auto waiting = reply_from_another_thread();
  (void)co_await waiting;
  log.push_back(name + ":end");
  co_return true;
}

async::Task<std::string> two_steps(std::vector<std::string>& log) {
  // Both tasks start before the first await; awaiting "a" before starting "b" would log "a:end"
  // ahead of "b:start".
  auto first = async::Spawned<bool>::start(step(log, "a"));
  auto second = async::Spawned<bool>::start(step(log, "b"));
  (void)co_await first;
  (void)co_await second;
  co_return std::string("done");
}

TEST(Spawned, TwoChildTasksRunSideBySide) {
  std::vector<std::string> log;
  EXPECT_EQ(answer_of(two_steps(log)), "done");
  ASSERT_EQ(log.size(), 4u);
  // Both started before either finished.
  EXPECT_EQ(log[0], "a:start");
  // The order of the two end lines is left unchecked, as it depends on thread timing.
  EXPECT_EQ(log[1], "b:start");
}

}  // namespace
