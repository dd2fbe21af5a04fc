/*
 * Checks how command arguments are taken out of an InvokeRequest and how options for a child web
 * view are read from JSON. The argument tests build requests with request_with and compare full
 * error texts, so rewording a message breaks them. read_arg and read_optional_arg convert to a
 * type and leave the request alone, while take_arg moves the raw JSON value out of it.
 */
#include "lumo/framework/command_args.h"

#include <gtest/gtest.h>

#include "lumo/framework/child_webview.h"

namespace lumo::framework {
namespace {

// The command name is fixed because it appears in the expected error texts. With bytes set, the
// payload is normally null.
InvokeRequest request_with(Json payload, bool bytes = false) {
  InvokeRequest request;
  request.command = "request";
  request.payload = std::move(payload);
  request.is_bytes = bytes;
  return request;
}

TEST(ReadArg, TextsOfEachFailure) {
  struct Case {
    const char* name;
    InvokeRequest request;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing key", request_with(Json::object()),
       "invalid args `payload` for command `request`: command request missing required key "
       "payload"},
      {"payload not an object", request_with(Json::array()),
       "invalid args `payload` for command `request`: command request missing required key "
       "payload"},
      {"bytes payload", request_with(nullptr, true),
       "invalid args `payload` for command `request`: command request expected a value for key "
       "payload but the IPC "
       "call used a bytes payload"},
      {"wrong type", request_with({{"payload", 5}}),
       "invalid args `payload` for command `request`: invalid type: integer `5`, expected a "
       "string"},
      {"required null", request_with({{"payload", nullptr}}),
       "invalid args `payload` for command `request`: invalid type: null, expected a string"},
      {"repeated field",
       [] {
         InvokeRequest r = request_with({{"payload", "b"}});
         // The JSON object holds one value per key, so a repeat can no longer be seen in the
         // payload and is recorded beside it, as argument name to repeated field name. The read
         // must fail even though "b" is a valid string.
         r.repeated_fields = {{"payload", "payload"}};
         return r;
       }(),
       "invalid args `payload` for command `request`: duplicate field `payload`"},
  };
  for (const auto& c : cases) {
    auto value = read_arg<std::string>(c.request, "payload");
    ASSERT_FALSE(value) << c.name;
    EXPECT_EQ(value.error(), c.error) << c.name;
  }
  // An extra field next to the wanted one is no error.
  auto good = read_arg<std::string>(request_with({{"payload", "x"}, {"extra", 1}}), "payload");
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, "x");
}

TEST(ReadOptionalArg, MissingAndNullAreAbsent) {
  // The outer dereference opens the Result and the comparison then looks at the optional inside,
  // so these lines expect success with no value.
  EXPECT_EQ(*read_optional_arg<std::string>(request_with(Json::object()), "k"), std::nullopt);
  EXPECT_EQ(*read_optional_arg<std::string>(request_with({{"k", nullptr}}), "k"), std::nullopt);
  EXPECT_EQ(*read_optional_arg<std::string>(request_with({{"k", "v"}}), "k"), "v");
  // Absence is forgiven, but a value of the wrong type is still an error, and so is a bytes
  // payload, which has no keys to look in.
  EXPECT_FALSE(read_optional_arg<bool>(request_with({{"k", "v"}}), "k"));
  EXPECT_FALSE(read_optional_arg<bool>(request_with(nullptr, true), "k"));
}

TEST(TakeArg, MovesAnyValueOutAndFailsAsReadArgDoes) {
  InvokeRequest repeated = request_with({{"payload", 1}});
  // The repeat sits deeper inside the argument: the map key names the argument payload, the map
  // value the field code, and the error text mentions both.
  repeated.repeated_fields = {{"payload", "code"}};
  const std::vector<std::pair<InvokeRequest, std::string>> failures = {
      {request_with(Json::object()),
       "invalid args `payload` for command `request`: command request missing required key "
       "payload"},
      {request_with(nullptr, true),
       "invalid args `payload` for command `request`: command request expected a value for key "
       "payload but the IPC call used a bytes payload"},
      {repeated, "invalid args `payload` for command `request`: duplicate field `code`"},
  };
  // Each pair is copied out of the const vector because take_arg changes the request it is given.
  for (auto [request, error] : failures) {
    auto value = take_arg(request, "payload");
    ASSERT_FALSE(value) << error;
    EXPECT_EQ(value.error(), error);
  }
  // Null is among the accepted values, unlike in read_arg for a string, since no conversion takes
  // place. Comparing dumps also checks that the keys stay in the order b, a.
  for (const Json& sent : {Json(nullptr), Json(7), Json::array({1}), Json{{"b", 1}, {"a", 2}}}) {
    InvokeRequest request = request_with({{"key", "k"}, {"payload", sent}});
    auto value = take_arg(request, "payload");
    ASSERT_TRUE(value) << sent.dump();
    EXPECT_EQ(value->dump(), sent.dump());
    // The taken argument stays in the payload as null instead of being erased, and its neighbour
    // is untouched.
    EXPECT_EQ(request.payload.dump(), R"({"key":"k","payload":null})");
  }
}

TEST(ChildWebviewConfig, ReadsPageOptions) {
  // Whole numbers are accepted for the floating-point fields, zoomHotkeysEnabled fills
  // zoom_hotkeys, and an unknown option is ignored.
  auto config = child_webview_config_from_json({{"label", "pexo-child-1"},
                                                {"url", "https://mini.example/"},
                                                {"x", 10},
                                                {"y", 20.5},
                                                {"width", 300},
                                                {"height", 200},
                                                {"focus", false},
                                                {"zoomHotkeysEnabled", true},
                                                {"unknown", 1}});
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->label, "pexo-child-1");
  EXPECT_EQ(config->url, "https://mini.example/");
  EXPECT_DOUBLE_EQ(config->y, 20.5);
  EXPECT_DOUBLE_EQ(config->width, 300);
  EXPECT_TRUE(config->zoom_hotkeys);
}

TEST(ChildWebviewConfig, RejectsBadOptions) {
  // In order: not an object, no label, no URL, a number given as text, and a negative width.
  const std::vector<Json> cases = {
      Json::array(),
      {{"url", "x"}},
      {{"label", "a"}},
      {{"label", "a"}, {"url", "x"}, {"x", "10"}},
      {{"label", "a"}, {"url", "x"}, {"width", -1}},
  };
  for (const auto& options : cases)
    EXPECT_FALSE(child_webview_config_from_json(options)) << options.dump();
}

}  // namespace
}  // namespace lumo::framework
