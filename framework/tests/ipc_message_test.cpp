/*
 * Checks the path from the raw text a page sends to a parsed message, then the splitting of plugin
 * command names and the picking of deep links from program arguments. parse_message yields either
 * JSON or bytes together with an optional key, and refuses text that is malformed, too deep or too
 * large. Repeated fields inside arguments are reported and not refused, so that the later argument
 * readers can reject just the argument concerned.
 */
#include <gtest/gtest.h>

#include "ipc/message.h"
#include "plugins/deep_links.h"

namespace lumo::framework::ipc {
namespace {

TEST(ParseMessage, JsonPayload) {
  auto message = parse_message(R"({"cmd":"db_query","payload":{"sql":"x","params":[]},"key":"k"})");
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->command, "db_query");
  // The payload keeps the order the page wrote its keys in.
  EXPECT_EQ(message->payload, (lumo::Json{{"sql", "x"}, {"params", lumo::Json::array()}}));
  EXPECT_FALSE(message->is_bytes);
  EXPECT_EQ(message->key, "k");
}

TEST(ParseMessage, BytesPayloadIsFlagged) {
  // The bytes arrive as Base64 text, whose padded last group yields the single byte 255. The
  // payload stays null, so is_bytes is what tells this message from one that carries JSON.
  auto message = parse_message(R"({"cmd":"upload","bytes":"AQID/w=="})");
  ASSERT_TRUE(message) << message.error();
  EXPECT_TRUE(message->is_bytes);
  EXPECT_EQ(message->bytes, (std::vector<std::uint8_t>{1, 2, 3, 255}));
  EXPECT_TRUE(message->payload.is_null());
  EXPECT_FALSE(message->key.has_value());
}

TEST(ParseMessage, MalformedMessagesAreErrors) {
  // Covers text that is not JSON, a message that is not an object, a command that is missing,
  // empty or not a string, and bytes that are not text.
  for (const char* text : {"", "not json", "[]", R"({"payload":{}})", R"({"cmd":""})",
                           R"({"cmd":5})", R"({"cmd":"x","bytes":12})"}) {
    EXPECT_FALSE(parse_message(text)) << text;
  }
}

// A key of the wrong type does not fail the message; it is parsed as if no key had been sent.
TEST(ParseMessage, NonTextKeyCountsAsNoKey) {
  auto message = parse_message(R"({"cmd":"x","key":123})");
  ASSERT_TRUE(message);
  EXPECT_FALSE(message->key.has_value());
}

TEST(ParseMessage, OverLimitMessagesAreRefusedWithoutRecursion) {
  // 70 000 levels: a recursive parser or copy would overflow the main thread's stack.
  const std::string deep =
      R"({"cmd":"x","payload":)" + std::string(70'000, '[') + std::string(70'000, ']') + "}";
  auto refused = parse_message(deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "IPC message refused: JSON nested deeper than 128 levels");

  std::string nested =
      R"({"cmd":"x","payload":)" + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_TRUE(parse_message(nested)) << "127 levels under the message fit";

  // The filler alone is already kMaxMessageBytes long, so the surrounding JSON pushes the text
  // over the limit.
  const std::string large =
      R"({"cmd":"x","payload":")" + std::string(kMaxMessageBytes, 'a') + R"("})";
  refused = parse_message(large);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("IPC message refused: JSON text of ")) << refused.error();
}

TEST(ParseMessage, RepeatedFieldsStayVisiblePerArgument) {
  auto message = parse_message(
      R"({"cmd":"x","payload":{"sql":"a","sql":"b","request":{"url":"u","headers":{"h":1,"h":2}},)"
      R"("statements":[{"sql":"s","sql":"t"}],"fine":{"a":1}}})");
  ASSERT_TRUE(message) << message.error();
  // Each entry maps a top-level argument to the repeated field found in it at whatever depth: h
  // lies in the headers of request, and sql in an object within the statements array. The argument
  // fine has no repeat and therefore no entry.
  EXPECT_EQ(message->repeated_fields,
            (std::map<std::string, std::string, std::less<>>{
                {"sql", "sql"}, {"request", "h"}, {"statements", "sql"}}));
  // The message's own fields may not repeat.
  for (const char* text : {R"({"cmd":"a","cmd":"b"})", R"({"cmd":"a","key":"k","key":"j"})",
                           R"({"cmd":"a","payload":{},"payload":{}})"}) {
    auto refused = parse_message(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_TRUE(refused.error().starts_with("malformed IPC message: duplicate field `")) << text;
  }
  // An array payload has no keys to refuse.
  auto array = parse_message(R"({"cmd":"x","payload":[{"a":1,"a":2}]})");
  ASSERT_TRUE(array);
  EXPECT_TRUE(array->repeated_fields.empty());
}

TEST(SplitPluginCommand, Table) {
  struct Case {
    const char* name;
    bool valid;
    const char* plugin;
    const char* command;
  };
  // A valid name has the lower-case prefix plugin:, exactly one bar, and text on both sides of it.
  // Hyphens and underscores are kept as they are.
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
  // The first argument is skipped as the program's own name even though it looks like a link.
  // Schemes match in any letter case and results keep their spelling; "lumo:" lacks the slashes,
  // lumox is another scheme, and a link in the middle of a path does not count.
  const std::vector<std::string> args = {
      "lumo://ignored-argv0", "--flag", "lumo://open?room=1", "LUMO-Desktop://x",
      "https://example.com",  "lumo:",  "lumox://y",          "/home/user/lumo://z"};
  EXPECT_EQ(plugins::deep_link_urls(args, schemes),
            (std::vector<std::string>{"lumo://open?room=1", "LUMO-Desktop://x"}));
  EXPECT_TRUE(plugins::deep_link_urls({"app"}, schemes).empty());
}

}  // namespace
}  // namespace lumo::framework::ipc
