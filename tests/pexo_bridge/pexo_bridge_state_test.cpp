/*
 * Drives the bridge's pending-request state from request to answer without a real window, clock or
 * timer. A request is checked, given a numbered key, emitted as an envelope and kept until a
 * response from "main", a timeout or a failed emit ends it. The Bridge fixture supplies the
 * callbacks the state needs and records what passes through them. Tests take the key from the
 * emitted envelope, hand it back to respond, and fire recorded timers by hand. Each request keeps
 * a list of answers rather than one, so an answer given twice shows up as a wrong count.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "pexo_bridge/pexo_bridge_state.h"

namespace lumo::pexo_bridge {
namespace {

// The defaults make a request that passes the record checks, so each test changes just the part it
// is about.
PexoBridgeRequest make_request(std::string callback_id = "cb", std::string method = "getUser") {
  return {true, "request", std::move(callback_id), std::move(method), Json{{"openId", "o1"}}};
}

// The second value is true for a source that may be accepted. The source table below sets it to
// false for a frame or a page of another origin.
RequestSource child(std::string label = "pexo-child-demo") {
  return {std::move(label), true};
}

// The state with its emit, clock and timer in the test's hands: emitted envelopes are kept,
// timers wait until the test fires them (the clock then reads the time they were due), each
// request's answers are counted.
struct Bridge {
  std::uint64_t now_ms = 1000;
  // The state's clock counts in microseconds while the fixture and the timer delays use
  // milliseconds, hence the factor 1000. The lambda holds this fixture's address, so a Bridge must
  // stay where it was built: copying or moving one would leave the state reading the old object's
  // clock.
  PexoBridgeState state{[this] { return now_ms * 1000; }};
  std::vector<Json> emitted;
  // While this is set, each emit fails with its text and the envelope isn't recorded.
  std::optional<std::string> emit_error;
  // Each timer's delay, the clock's reading when it was set, and its task.
  struct Timer {
    std::uint64_t delay_ms;
    std::uint64_t set_at_ms;
    std::function<void()> task;
  };
  std::vector<Timer> timers;
  std::vector<std::vector<Result<Json>>> answers;

  void fire(std::size_t timer_index) {
    Timer& timer = timers.at(timer_index);
    // The clock is moved before the task runs, because the state reads it to decide which requests
    // are due. A timer set at 1000 with a delay of 14000 runs at 15000.
    now_ms = timer.set_at_ms + timer.delay_ms;
    // The task is taken out of the vector first. Running it may set another timer, which appends
    // to timers and can move its elements, leaving the reference and a task still stored there
    // dangling.
    auto task = std::move(timer.task);
    task();
  }

  // Returns the request's index in `answers`.
  std::size_t request(const RequestSource& source, const PexoBridgeRequest& request) {
    // The answer slot is made before the state is called, since a refusal is answered during the
    // call itself. The callback keeps the index and not a reference, because answers grows with
    // later requests.
    const std::size_t index = answers.size();
    answers.emplace_back();
    state.request(
        source, request,
        [this](const Json& envelope) -> Result<void> {
          if (emit_error)
            return fail(*emit_error);
          emitted.push_back(envelope);
          return {};
        },
        [this](std::uint64_t delay_ms, std::function<void()> task) {
          timers.push_back({delay_ms, now_ms, std::move(task)});
        },
        [this, index](Result<Json> answer) { answers[index].push_back(std::move(answer)); });
    return index;
  }

  // Counts emitted envelopes, not requests: a refused request or a failed emit has no envelope and
  // shifts the later indexes.
  std::string key_of(std::size_t emitted_index) const {
    return emitted.at(emitted_index)["requestKey"].get<std::string>();
  }
};

// A refused request must leave nothing behind: one error answer, no envelope, no timer, no pending
// entry. An accepted one is the reverse, with an envelope and an entry but no answer yet. The
// label needs the whole prefix including its last hyphen, and the bare prefix is enough. Length
// bounds are inclusive: kMaxMethodBytes passes and one byte more fails.
TEST(PexoBridgeState, SourceAndRecordChecks) {
  struct Case {
    const char* name;
    RequestSource source;
    PexoBridgeRequest request;
    std::optional<std::string> error;
  };
  PexoBridgeRequest no_marker = make_request();
  no_marker.marker = false;
  PexoBridgeRequest capital_type = make_request();
  capital_type.type = "Request";
  const std::vector<Case> cases = {
      {"main", {"main", true}, make_request(), "PEXO bridge request source is not allowed"},
      {"widget", {"widget", true}, make_request(), "PEXO bridge request source is not allowed"},
      {"last prefix character differs",
       {"pexo-childX", true},
       make_request(),
       "PEXO bridge request source is not allowed"},
      {"a frame or a page of another origin",
       {"pexo-child-demo", false},
       make_request(),
       "PEXO bridge request source is not allowed"},
      {"the bare prefix", {"pexo-child-", true}, make_request(), std::nullopt},
      {"marker false", child(), no_marker, "Invalid PEXO bridge request"},
      {"type Request", child(), capital_type, "Invalid PEXO bridge request"},
      {"callback id of spaces", child(), make_request("   "), "Invalid PEXO bridge request"},
      {"callback id of tabs", child(), make_request("\t\t"), "Invalid PEXO bridge request"},
      {"callback id U+3000", child(), make_request("\xE3\x80\x80"), "Invalid PEXO bridge request"},
      {"callback id U+0085", child(), make_request("\xC2\x85"), "Invalid PEXO bridge request"},
      {"blank method", child(), make_request("cb", " \t"), "Invalid PEXO bridge request"},
      {"method at the bound", child(), make_request("cb", std::string(kMaxMethodBytes, 'm')),
       std::nullopt},
      {"method over the bound", child(), make_request("cb", std::string(kMaxMethodBytes + 1, 'm')),
       "Invalid PEXO bridge request"},
      {"callback id over the bound", child(),
       make_request(std::string(kMaxCallbackIdBytes + 1, 'c')), "Invalid PEXO bridge request"},
  };
  for (const auto& c : cases) {
    // A fresh state for each case, so that the counts below aren't mixed with requests left
    // pending by earlier cases.
    Bridge bridge;
    const auto index = bridge.request(c.source, c.request);
    if (c.error) {
      ASSERT_EQ(bridge.answers[index].size(), 1u) << c.name;
      ASSERT_FALSE(bridge.answers[index][0]) << c.name;
      EXPECT_EQ(bridge.answers[index][0].error(), *c.error) << c.name;
      EXPECT_TRUE(bridge.emitted.empty()) << c.name;
      EXPECT_TRUE(bridge.timers.empty()) << c.name;
      EXPECT_EQ(bridge.state.pending_count(), 0u) << c.name;
    } else {
      EXPECT_TRUE(bridge.answers[index].empty()) << c.name;
      EXPECT_EQ(bridge.emitted.size(), 1u) << c.name;
      EXPECT_EQ(bridge.state.pending_count(), 1u) << c.name;
    }
  }
}

// One counter serves all labels, and it moves on only for requests that pass the checks. Here "x"
// takes 0, the wrong source and the blank callback id take nothing, "y" from another label takes
// 1, and the last request takes 2.
TEST(PexoBridgeState, KeysCountAcrossLabelsAndSkipRefusals) {
  Bridge bridge;
  bridge.request(child("pexo-child-a"), make_request("x"));
  bridge.request({"widget", true}, make_request("refused"));
  bridge.request(child("pexo-child-a"), make_request("   "));
  bridge.request(child("pexo-child-b"), make_request("y"));
  // The callback id is kept as sent, spaces and colons included.
  bridge.request(child("pexo-child-a"), make_request(" id:2 "));
  ASSERT_EQ(bridge.emitted.size(), 3u);
  EXPECT_EQ(bridge.key_of(0), "pexo-child-a:x:0");
  EXPECT_EQ(bridge.key_of(1), "pexo-child-b:y:1");
  EXPECT_EQ(bridge.key_of(2), "pexo-child-a: id:2 :2");
  EXPECT_EQ(bridge.emitted[1].dump(),
            R"({"sourceLabel":"pexo-child-b","requestKey":"pexo-child-b:y:1","payload":)"
            R"({"__lumoPexoBridge":true,"type":"request","callbackId":"y","method":"getUser",)"
            R"("params":{"openId":"o1"}}})");
}

TEST(PexoBridgeState, AnswersPassThroughUnchanged) {
  // Null, a number, an array and an object: the state hands on whatever main sends without asking
  // for a result record.
  const std::vector<Json> responses = {
      nullptr, 7, Json::array({1}), {{"code", "Pexo.OK"}, {"data", {{"name", "A"}}}}};
  for (const auto& response : responses) {
    Bridge bridge;
    const auto index = bridge.request(child(), make_request());
    ASSERT_TRUE(bridge.state.respond("main", bridge.key_of(0), response)) << response.dump();
    ASSERT_EQ(bridge.answers[index].size(), 1u);
    ASSERT_TRUE(bridge.answers[index][0]);
    EXPECT_EQ(*bridge.answers[index][0], response);
    // The timer that fires later finds nothing to answer.
    ASSERT_EQ(bridge.timers.size(), 1u);
    // The timer isn't cancelled by the answer. When it fires with nothing pending it must neither
    // answer again nor set a new timer.
    bridge.fire(0);
    EXPECT_EQ(bridge.answers[index].size(), 1u);
    EXPECT_EQ(bridge.timers.size(), 1u);
  }
}

TEST(PexoBridgeState, TimeoutThenNoLongerPending) {
  Bridge bridge;
  const auto index = bridge.request(child(), make_request("cb", "getUser"));
  ASSERT_EQ(bridge.timers.size(), 1u);
  EXPECT_EQ(bridge.timers[0].delay_ms, 14000u);
  EXPECT_TRUE(bridge.answers[index].empty());
  bridge.fire(0);
  ASSERT_EQ(bridge.answers[index].size(), 1u);
  // A timeout arrives as a successful result holding a record with a code, not as an error.
  // Refusals of the source or the record use the error side instead.
  ASSERT_TRUE(bridge.answers[index][0]);
  EXPECT_EQ(bridge.answers[index][0]->dump(),
            R"({"code":"Pexo.RequestTimeout","msg":"PEXO bridge request timed out: getUser"})");
  // The timeout removed the entry, so main's late response is refused and the caller isn't
  // answered a second time.
  auto late = bridge.state.respond("main", bridge.key_of(0), 1);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "PEXO bridge request is no longer pending");
  EXPECT_EQ(bridge.answers[index].size(), 1u);
}

// With the clock starting at 1000, the three requests are due at 15000, 20000 and 23000. Only the
// first sets a timer, since later requests are due later and the running timer comes before them.
TEST(PexoBridgeState, OneTimerServesEveryDeadline) {
  Bridge bridge;
  const auto first = bridge.request(child(), make_request("a", "getUser"));
  bridge.now_ms += 5000;
  const auto second = bridge.request(child(), make_request("b", "scanCode"));
  bridge.now_ms += 3000;
  const auto third = bridge.request(child(), make_request("c"));
  ASSERT_EQ(bridge.timers.size(), 1u);
  ASSERT_TRUE(bridge.state.respond("main", bridge.key_of(2), "answered"));

  // The first deadline: only the first request is due; the timer is set again for the second.
  bridge.fire(0);
  ASSERT_EQ(bridge.answers[first].size(), 1u);
  EXPECT_EQ(bridge.answers[first][0]->dump(),
            R"({"code":"Pexo.RequestTimeout","msg":"PEXO bridge request timed out: getUser"})");
  EXPECT_TRUE(bridge.answers[second].empty());
  ASSERT_EQ(bridge.answers[third].size(), 1u);
  EXPECT_EQ(bridge.state.pending_count(), 1u);
  ASSERT_EQ(bridge.timers.size(), 2u);
  // The timer fired at 15000 and the second request is due at 20000, which leaves 5000. The third
  // was answered already and plays no part.
  EXPECT_EQ(bridge.timers[1].delay_ms, 5000u);

  bridge.fire(1);
  ASSERT_EQ(bridge.answers[second].size(), 1u);
  EXPECT_EQ(bridge.answers[second][0]->dump(),
            R"({"code":"Pexo.RequestTimeout","msg":"PEXO bridge request timed out: scanCode"})");
  EXPECT_EQ(bridge.answers[third].size(), 1u);
  EXPECT_EQ(bridge.state.pending_count(), 0u);
  // Nothing left to wait for: no timer, until the next request sets one.
  EXPECT_EQ(bridge.timers.size(), 2u);
  // The clock now reads 20000 and no timer is running, so this request has to set its own, with
  // the full delay.
  bridge.request(child(), make_request("d"));
  ASSERT_EQ(bridge.timers.size(), 3u);
  EXPECT_EQ(bridge.timers[2].delay_ms, 14000u);
}

TEST(PexoBridgeState, RespondRefusals) {
  Bridge bridge;
  const auto index = bridge.request(child(), make_request());
  const std::string key = bridge.key_of(0);

  // From another web view: refused, and the request is still pending.
  for (const char* label : {"widget", "pexo-child-demo", ""}) {
    // The requesting web view itself is refused as well: a mini-app can't answer its own request,
    // even with the right key.
    auto refused = bridge.state.respond(label, key, 1);
    ASSERT_FALSE(refused) << label;
    EXPECT_EQ(refused.error(), "PEXO bridge response source is not allowed") << label;
  }
  EXPECT_EQ(bridge.state.pending_count(), 1u);
  EXPECT_TRUE(bridge.answers[index].empty());

  // Keys that are not the request's, one of them with its number.
  for (const std::string& other : {key + "0", std::string("pexo-child-demo:other:0"),
                                   std::string("pexo-child-demo:cb:"), std::string("cb")}) {
    auto unknown = bridge.state.respond("main", other, 1);
    ASSERT_FALSE(unknown) << other;
    EXPECT_EQ(unknown.error(), "PEXO bridge request is no longer pending") << other;
  }
  EXPECT_EQ(bridge.state.pending_count(), 1u);

  ASSERT_TRUE(bridge.state.respond("main", key, "first"));
  // The first response removed the entry, so a repeat is refused and the answer already given
  // stays as it was.
  auto second = bridge.state.respond("main", key, "second");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "PEXO bridge request is no longer pending");
  ASSERT_EQ(bridge.answers[index].size(), 1u);
  EXPECT_EQ(*bridge.answers[index][0], "first");
}

TEST(PexoBridgeState, FailedEmitRemovesTheEntry) {
  Bridge bridge;
  bridge.emit_error = "no window labelled main";
  const auto index = bridge.request(child(), make_request());
  ASSERT_EQ(bridge.answers[index].size(), 1u);
  ASSERT_FALSE(bridge.answers[index][0]);
  EXPECT_EQ(bridge.answers[index][0].error(),
            "Failed to deliver PEXO bridge request: no window labelled main");
  EXPECT_EQ(bridge.state.pending_count(), 0u);
  // The failed request leaves no timer behind, which would otherwise wake for an entry that is
  // gone.
  EXPECT_TRUE(bridge.timers.empty());
  // It consumed its number: it passed both checks.
  bridge.emit_error.reset();
  bridge.request(child(), make_request());
  // The failed emit recorded no envelope, so index 0 is the second request. Its key ends in 1
  // because the failed one had used 0.
  EXPECT_EQ(bridge.key_of(0), "pexo-child-demo:cb:1");
}

// All 50 requests share one label, so this test needs kMaxPendingPerSource to be at least 50.
// Answering from last to first shows that the key picks the entry and not the order of arrival.
TEST(PexoBridgeState, ManyPendingAtOnceAnsweredInAnyOrder) {
  Bridge bridge;
  for (int i = 0; i < 50; ++i)
    bridge.request(child(), make_request("cb" + std::to_string(i)));
  EXPECT_EQ(bridge.state.pending_count(), 50u);
  for (int i = 49; i >= 0; --i)
    ASSERT_TRUE(bridge.state.respond("main", bridge.key_of(static_cast<std::size_t>(i)), i));
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(bridge.answers[static_cast<std::size_t>(i)].size(), 1u);
    EXPECT_EQ(*bridge.answers[static_cast<std::size_t>(i)][0], i);
  }
}

// A flood from one mini-app: past the bound each further request is answered at once with a
// result record and nothing reaches main; another mini-app is not held up, and an answered
// request makes room again.
TEST(PexoBridgeState, PendingRequestsAreBoundedPerWebView) {
  Bridge bridge;
  for (std::size_t i = 0; i < kMaxPendingPerSource; ++i)
    bridge.request(child("pexo-child-a"), make_request("cb" + std::to_string(i)));
  // One request past the bound. Its answer is a successful result with a failure code, like a
  // timeout, and it is neither emitted nor counted as pending.
  const auto refused = bridge.request(child("pexo-child-a"), make_request("over", "flood"));
  ASSERT_EQ(bridge.answers[refused].size(), 1u);
  ASSERT_TRUE(bridge.answers[refused][0]);
  EXPECT_EQ(*bridge.answers[refused][0],
            (Json{{"code", "Pexo.RequestFailed"},
                  {"msg", "Too many pending PEXO bridge requests: flood"}}));
  EXPECT_EQ(bridge.emitted.size(), kMaxPendingPerSource);
  EXPECT_EQ(bridge.state.pending_count(), kMaxPendingPerSource);

  const auto other = bridge.request(child("pexo-child-b"), make_request("b"));
  EXPECT_TRUE(bridge.answers[other].empty());
  EXPECT_EQ(bridge.emitted.size(), kMaxPendingPerSource + 1);

  // Envelope 0 belongs to pexo-child-a, so this frees one place for that label and the next
  // request from it is accepted.
  ASSERT_TRUE(bridge.state.respond("main", bridge.key_of(0), Json{{"code", "Pexo.OK"}}));
  const auto again = bridge.request(child("pexo-child-a"), make_request("again"));
  EXPECT_TRUE(bridge.answers[again].empty());
  EXPECT_EQ(bridge.emitted.back()["payload"]["callbackId"], "again");

  // Timed-out requests give their places back too.
  bridge.fire(0);
  EXPECT_EQ(bridge.state.pending_count(), 0u);
  for (std::size_t i = 0; i < kMaxPendingPerSource; ++i) {
    const auto index = bridge.request(child("pexo-child-a"), make_request("n" + std::to_string(i)));
    EXPECT_TRUE(bridge.answers[index].empty()) << i;
  }
}

}  // namespace
}  // namespace lumo::pexo_bridge
