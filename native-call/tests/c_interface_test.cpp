// The C interface through the library's own execute path: a worker thread calls while this
// (main) thread runs the GLib loop.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "lumo/native_call_core.h"
#include "main_loop.h"
#include "protocol/response.h"
#include "sim_scenario.h"

namespace {

using lumo::call_core::testkit::execute_from_worker;
using nlohmann::json;

// The C calls take no engine handle, so a call left open could carry over into the next test;
// TearDown leaves it. That command goes through a worker because commands on the main thread are
// refused.
class CInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { lumo::call_core::testkit::SimScenario::reset(); }
  void TearDown() override { execute_from_worker(R"({"id":"bye","method":"leave"})"); }
};

// A null pointer has its own text; the other bad inputs share one. Besides needing a string id and
// a method, a command may hold only strings in its params: the boolean true and the number 2 are
// both rejected here.
TEST_F(CInterfaceTest, BadInputGetsTheFixedTexts) {
  const std::string required(lumo::call_core::protocol::kCommandJsonRequired);
  const std::string invalid(lumo::call_core::protocol::kInvalidCommandJson);
  struct Case {
    const char* input;
    // Refers to the two strings above, which outlive the table.
    const std::string& expected;
  };
  const Case cases[] = {
      {nullptr, required},
      {"", invalid},
      {"x", invalid},
      {"[]", invalid},
      {R"({"id":"1"})", invalid},
      {R"({"id":1,"method":"leave"})", invalid},
      {R"({"id":"1","method":"leave","params":{"enabled":true}})", invalid},
      {R"({"id":"1","method":"leave","params":{"n":2}})", invalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(execute_from_worker(c.input), c.expected) << (c.input ? c.input : "NULL");
  }
}

// Both answers come back without a running loop, so these checks precede the refusal of
// main-thread calls. With no id to read, the answer uses "unknown".
TEST_F(CInterfaceTest, NullAndUnparsableAnswerEvenOnTheMainThread) {
  char* answer = lumo_native_call_core_execute(nullptr);
  EXPECT_STREQ(answer, R"({"id":"unknown","ok":false,"error":"command json is required"})");
  // Each answer is a string of its own that the caller hands back to the library, here before the
  // pointer is reused for the next one.
  lumo_native_call_core_free_string(answer);
  answer = lumo_native_call_core_execute("x");
  EXPECT_STREQ(answer, R"({"id":"unknown","ok":false,"error":"invalid command json"})");
  lumo_native_call_core_free_string(answer);
}

// A well-formed command from the main thread is refused rather than run, and the answer keeps the
// caller's id so that it can still be matched to its request.
TEST_F(CInterfaceTest, MainThreadCallIsRefusedWithTheSameId) {
  char* answer = lumo_native_call_core_execute(
      R"({"id":"abc-42","method":"join","params":{"livekitUrl":"sim://r","token":"u"}})");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(json::parse(answer),
            json::parse(R"({"id":"abc-42","ok":false,"error":"MainThreadCallNotSupported"})"));
  lumo_native_call_core_free_string(answer);
  // Nothing was joined by it.
  EXPECT_EQ(lumo::call_core::testkit::SimScenario("r").attached_rooms(), 0u);
}

TEST_F(CInterfaceTest, CommandsRunOnTheMainThreadAndAnswerWithTheirId) {
  EXPECT_EQ(json::parse(execute_from_worker(R"({"id":"l1","method":"leave"})")),
            json::parse(R"({"id":"l1","ok":true,"result":{}})"));
  // A null params is accepted like a missing one, and an empty queue gives an empty array rather
  // than an object.
  EXPECT_EQ(json::parse(execute_from_worker(R"({"id":"d1","method":"drainEvents","params":null})")),
            json::parse(R"({"id":"d1","ok":true,"result":[]})"));
  // Method names are case-sensitive, so "Join" is unknown. The additional top-level key "other"
  // doesn't make the command invalid.
  EXPECT_EQ(json::parse(execute_from_worker(R"({"id":"u1","method":"Join","other":1})")),
            json::parse(R"({"id":"u1","ok":false,"error":"unknown native call method: Join"})"));

  const auto joined = json::parse(execute_from_worker(
      R"({"id":"j1","method":"join","params":{"livekitUrl":"sim://capi","token":"me"}})"));
  EXPECT_EQ(joined, json::parse(R"({"id":"j1","ok":true,"result":{}})"));
  EXPECT_EQ(lumo::call_core::testkit::SimScenario("capi").attached_rooms(), 1u);
}

// The byte FF can't occur in UTF-8. It is replaced by U+FFFD, encoded as EF BF BD, and the command
// still parses, so the failure is an unknown method and not invalid JSON.
TEST_F(CInterfaceTest, IllFormedUtf8ReachesTheEngineAsReplacementCharacters) {
  const auto answer = json::parse(execute_from_worker("{\"id\":\"u\",\"method\":\"jo\xFFin\"}"));
  EXPECT_EQ(answer.at("error").get<std::string>(), "unknown native call method: jo\xEF\xBF\xBDin");
}

TEST_F(CInterfaceTest, VersionIsAFreshCopyEachTime) {
  char* first = lumo_native_call_core_version();
  char* second = lumo_native_call_core_version();
  EXPECT_STREQ(first, "LumoNativeCallCore/1");
  EXPECT_STREQ(second, "LumoNativeCallCore/1");
  // Compared while both strings are allocated, since after a free the allocator could return the
  // same address again.
  EXPECT_NE(first, second);
  lumo_native_call_core_free_string(first);
  lumo_native_call_core_free_string(second);
  lumo_native_call_core_free_string(nullptr);
}

}  // namespace
