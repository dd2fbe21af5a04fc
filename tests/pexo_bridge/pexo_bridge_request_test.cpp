/*
 * Checks how an incoming bridge request is read from JSON, how it is written out again, and which
 * strings count as blank. Reading goes through the framework's own argument reader, so both the
 * field rules and the full refusal text are covered. The output side compares dumped text, which
 * makes key order part of the contract. The cases are tables, and each failure message carries the
 * case's name or text.
 */
#include <gtest/gtest.h>

#include "lumo/framework/command_args.h"
#include "pexo_bridge/pexo_bridge_request.h"

namespace lumo::pexo_bridge {
namespace {

// The argument as the framework reads it for "plugin:pexo-bridge|request".
Result<PexoBridgeRequest> read_payload(
    Json payload, std::map<std::string, std::string, std::less<>> repeated = {}) {
  framework::InvokeRequest call;
  call.command = "request";
  // The record sits under the key "payload" because read_arg looks the argument up by the name it
  // is given below.
  call.payload = Json{{"payload", std::move(payload)}};
  // A repeated key can't be shown in the Json value itself, which holds each key once. It travels
  // beside it, as a map from argument name to the repeated key.
  call.repeated_fields = std::move(repeated);
  return framework::read_arg<PexoBridgeRequest>(call, "payload");
}

// Both forms must give the same record. In an array the position decides the field: marker, type,
// callback id, method, params. Params may be left out in either form and then reads as null, and
// it may be any JSON value, such as the plain 3 below.
TEST(PexoBridgeRequestReading, ObjectAndArrayForms) {
  struct Case {
    const char* name;
    Json payload;
    Json params;
  };
  const std::vector<Case> cases = {
      {"object",
       {{"__lumoPexoBridge", true},
        {"type", "request"},
        {"callbackId", "c"},
        {"method", "getUser"},
        {"params", {{"openId", "o"}}}},
       {{"openId", "o"}}},
      {"object without params",
       {{"__lumoPexoBridge", true},
        {"type", "request"},
        {"callbackId", "c"},
        {"method", "getUser"}},
       nullptr},
      {"object with keys outside the record",
       {{"__lumoPexoBridge", true},
        {"type", "request"},
        {"callbackId", "c"},
        {"method", "getUser"},
        {"extra", 1},
        {"params", 3}},
       3},
      {"array with params", Json::array({true, "request", "c", "getUser", Json::array({1})}),
       Json::array({1})},
      {"array without params", Json::array({true, "request", "c", "getUser"}), nullptr},
  };
  for (const auto& c : cases) {
    auto read = read_payload(c.payload);
    // The read must be known to have succeeded before its fields are used.
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    EXPECT_TRUE(read->marker) << c.name;
    EXPECT_EQ(read->type, "request") << c.name;
    EXPECT_EQ(read->callback_id, "c") << c.name;
    EXPECT_EQ(read->method, "getUser") << c.name;
    EXPECT_EQ(read->params, c.params) << c.name;
  }
}

TEST(PexoBridgeRequestReading, RefusalsNameTheArgumentAndCommand) {
  struct Case {
    const char* name;
    Json payload;
    std::map<std::string, std::string, std::less<>> repeated;
    std::string error;
  };
  // Every refusal starts with the argument and command set in read_payload, so a change to either
  // name there changes this text too.
  const std::string prefix = "invalid args `payload` for command `request`: ";
  const std::vector<Case> cases = {
      {"missing method",
       {{"__lumoPexoBridge", true}, {"type", "request"}, {"callbackId", "c"}},
       {},
       prefix + "missing field `method`"},
      {"marker of the wrong type",
       {{"__lumoPexoBridge", "true"}, {"type", "request"}, {"callbackId", "c"}, {"method", "m"}},
       {},
       prefix + "invalid type: string \"true\", expected a boolean"},
      {"duplicate key",
       {{"__lumoPexoBridge", true}, {"type", "request"}, {"callbackId", "c"}, {"method", "m"}},
       {{"payload", "callbackId"}},
       prefix + "duplicate field `callbackId`"},
      {"not a record",
       "request",
       {},
       prefix + "invalid type: string \"request\", expected struct PexoBridgeRequest"},
      {"array too short",
       Json::array({true, "request", "c"}),
       {},
       prefix + "invalid length 3, expected struct PexoBridgeRequest with 5 elements"},
  };
  for (const auto& c : cases) {
    auto read = read_payload(c.payload, c.repeated);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.error) << c.name;
  }
}

// The keys arrive out of order and with the extra key "zeta". The output still follows the
// record's order, drops "zeta" and writes the missing params as null.
TEST(PexoBridgeEnvelope, KeysInRecordOrderWithoutExtras) {
  auto read = read_payload({{"method", "getUser"},
                            {"zeta", true},
                            {"callbackId", "cb 1"},
                            {"type", "request"},
                            {"__lumoPexoBridge", true}});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(envelope("pexo-child-demo", "pexo-child-demo:cb 1:0", *read).dump(),
            R"({"sourceLabel":"pexo-child-demo","requestKey":"pexo-child-demo:cb 1:0",)"
            R"("payload":{"__lumoPexoBridge":true,"type":"request","callbackId":"cb 1",)"
            R"("method":"getUser","params":null}})");
}

TEST(PexoBridgeTimeout, AnswerRecord) {
  // The method name ends the message, so a caller can tell which request ran out of time.
  EXPECT_EQ(timeout_response("getUser").dump(),
            R"({"code":"Pexo.RequestTimeout","msg":"PEXO bridge request timed out: getUser"})");
}

TEST(PexoBridgeBlank, UnicodeWhiteSpaceOnly) {
  // The multi-byte cases are UTF-8, so a check that looked at single bytes as ASCII would get them
  // wrong. An empty string counts as blank, and one visible letter among spaces is enough to make
  // the text not blank.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"   ", true},
      {"\t\t", true},
      {"\xE3\x80\x80", true},            // U+3000
      {"\xC2\x85", true},                // U+0085
      {" \xE2\x80\xA8\xC2\xA0 ", true},  // U+2028, U+00A0
      {"\xE2\x80\x8B", false},           // U+200B is not white space
      {" a ", false},
  };
  for (const auto& [text, blank] : cases)
    EXPECT_EQ(is_blank(text), blank) << text;
}

}  // namespace
}  // namespace lumo::pexo_bridge
