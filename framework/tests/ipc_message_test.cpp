#include <gtest/gtest.h>

#include "ipc/message.h"
#include "plugins/deep_links.h"

namespace lumo::framework::ipc {
namespace {

TEST(ParseMessage, JsonPayload) {
  auto message = parse_message(R"({"cmd":"db_query","payload":{"sql":"x","params":[]},"key":"k"})");
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->command, "db_query");
  EXPECT_EQ(message->payload, (nlohmann::json{{"sql", "x"}, {"params", nlohmann::json::array()}}));
  EXPECT_FALSE(message->is_bytes);
  EXPECT_EQ(message->key, "k");
}

TEST(ParseMessage, BytesPayloadIsFlagged) {
  auto message = parse_message(R"({"cmd":"upload","bytes":"AQID/w=="})");
  ASSERT_TRUE(message) << message.error();
  EXPECT_TRUE(message->is_bytes);
  EXPECT_EQ(message->bytes, (std::vector<std::uint8_t>{1, 2, 3, 255}));
  EXPECT_TRUE(message->payload.is_null());
  EXPECT_FALSE(message->key.has_value());
}

TEST(ParseMessage, MalformedMessagesAreErrors) {
  for (const char* text : {"", "not json", "[]", R"({"payload":{}})", R"({"cmd":""})",
                           R"({"cmd":5})", R"({"cmd":"x","bytes":12})"}) {
    EXPECT_FALSE(parse_message(text)) << text;
  }
}

TEST(ParseMessage, NonTextKeyCountsAsNoKey) {
  auto message = parse_message(R"({"cmd":"x","key":123})");
  ASSERT_TRUE(message);
  EXPECT_FALSE(message->key.has_value());
}

TEST(SplitPluginCommand, Table) {
  struct Case {
    const char* name;
    bool valid;
    const char* plugin;
    const char* command;
  };
  const std::vector<Case> cases = {
      {"plugin:window|create", true, "window", "create"},
      {"plugin:pexo-bridge|request", true, "pexo-bridge", "request"},
      {"plugin:deep-link|get_current", true, "deep-link", "get_current"},
      {"plugin:window", false, "", ""},
      {"plugin:|create", false, "", ""},
      {"plugin:window|", false, "", ""},
      {"plugin:a|b|c", false, "", ""},
      {"window|create", false, "", ""},
      {"Plugin:window|create", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto parts = split_plugin_command(c.name);
    ASSERT_EQ(parts.has_value(), c.valid) << c.name;
    if (!parts)
      continue;
    EXPECT_EQ(parts->plugin, c.plugin);
    EXPECT_EQ(parts->command, c.command);
  }
}

TEST(DeepLinkUrls, PicksUrlsOfTheConfiguredSchemes) {
  const std::vector<std::string> schemes = {"lumo", "lumo-desktop"};
  const std::vector<std::string> args = {
      "lumo://ignored-argv0", "--flag", "lumo://open?room=1", "LUMO-Desktop://x",
      "https://example.com",  "lumo:",  "lumox://y",          "/home/user/lumo://z"};
  EXPECT_EQ(plugins::deep_link_urls(args, schemes),
            (std::vector<std::string>{"lumo://open?room=1", "LUMO-Desktop://x"}));
  EXPECT_TRUE(plugins::deep_link_urls({"app"}, schemes).empty());
}

}  // namespace
}  // namespace lumo::framework::ipc
