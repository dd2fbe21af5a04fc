// Message notification records and normalisation, the argument texts of the settings commands
// through the real dispatcher, and the accelerator parser.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/dispatcher.h"
#include "native/settings/message_notification.h"
#include "native/settings/settings_commands.h"
#include "native/settings/shortcut_registration.h"
#include "platform/shortcuts/accelerator.h"

namespace lumo::native::settings {
namespace {

using Json = lumo::Json;
using std::nullopt;
using std::optional;
using std::string;

// Pins the text rules behind the settings commands: how notification texts and ids are trimmed,
// which error an unreadable argument gives, and how a shortcut text becomes modifiers and a key.
// The larger tests loop over tables of input and exact result, and stream the input into the
// failure message so that a broken row names itself. The command test puts settings_commands()
// behind a real dispatcher and runs its queued tasks by hand, so the answer has arrived before it
// is checked.
TEST(MessageNotificationTest, NormalisesTextsAndIds) {
  struct Case {
    MessageNotificationPayload payload;
    NormalizedMessageNotification expected;
  };
  // A blank title or body falls back to a default text, while a blank id becomes nullopt, so an id
  // that is present is never empty. Trimming touches the ends only: "  Alice  Wang \t" keeps its
  // two inner spaces.
  const std::vector<Case> cases = {
      {{"  ", "", nullopt, nullopt}, {"LumoDesktop", "你有一則新消息", nullopt, nullopt}},
      {{"  Alice  Wang \t", "\n hello  there ", string(" room-1 "), string("m-9")},
       {"Alice  Wang", "hello  there", string("room-1"), string("m-9")}},
      // U+3000 ideographic space and U+00A0 are white space; inner ones stay.
      {{"\u3000客服\u3000小明\u3000", "\u00a0新訊息\u00a0", string("\u3000r\u3000"), string("   ")},
       {"客服\u3000小明", "新訊息", string("r"), nullopt}},
      {{"t", "b", string(""), nullopt}, {"t", "b", nullopt, nullopt}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalize_message_notification(c.payload), c.expected) << c.payload.title;
}

TEST(MessageNotificationTest, ClickPayloadNeedsARoomAndDropsABlankMessageId) {
  EXPECT_EQ(message_notification_click_payload({"t", "b", nullopt, string("m")}), nullopt);
  EXPECT_EQ(message_notification_click_payload({"t", "b", string(" \u3000"), string("m")}),
            nullopt);
  // A blank message id leaves its key out instead of writing null or "". The comparison is on
  // dumped text, so it pins the order of the keys as well.
  EXPECT_EQ(message_notification_click_payload({"t", "b", string(" r1 "), string(" ")})->dump(),
            R"({"roomId":"r1"})");
  EXPECT_EQ(message_notification_click_payload({"t", "b", string("r1"), string(" m2 ")})->dump(),
            R"({"roomId":"r1","messageId":"m2"})");
}

// The dispatcher reads every argument before a body runs; these calls never reach one.
struct Rejection {
  string command;
  Json payload;
  string error;
};

TEST(SettingsCommandArgsTest, RejectsUnreadableArgumentsWithTheReadersText) {
  auto table = std::make_shared<lib::CommandTable>();
  ASSERT_TRUE(table->add_all(settings_commands()));
  const string prefix = "invalid args `payload` for command `show_message_notification`: ";
  // In object form roomId and messageId may be left out, but the array form needs all four
  // positions: ["t", "b", null] is refused for its length although both texts are there. The last
  // two rows name another argument and command, so they can't use the prefix.
  const std::vector<Rejection> cases = {
      {"show_message_notification",
       {{"payload", 3}},
       prefix + "invalid type: integer `3`, expected struct MessageNotificationPayload"},
      {"show_message_notification",
       {{"payload", {{"body", "b"}}}},
       prefix + "missing field `title`"},
      {"show_message_notification",
       {{"payload", {{"title", "t"}}}},
       prefix + "missing field `body`"},
      {"show_message_notification",
       {{"payload", {{"title", "t"}, {"body", "b"}, {"roomId", 5}}}},
       prefix + "invalid type: integer `5`, expected a string"},
      {"show_message_notification",
       {{"payload", {{"title", "t"}, {"body", "b"}, {"messageId", true}}}},
       prefix + "invalid type: boolean `true`, expected a string"},
      {"show_message_notification",
       {{"payload", Json::array({"t", "b", nullptr})}},
       prefix + "invalid length 3, expected struct MessageNotificationPayload with 4 elements"},
      {"show_message_notification",
       {{"payload", Json::array({"t", "b", nullptr, nullptr, "x"})}},
       prefix + "invalid length 5, expected fewer elements in array"},
      {"show_message_notification", Json::object(),
       prefix + "command show_message_notification missing required key payload"},
      {"set_launch_at_login_enabled",
       {{"enabled", "yes"}},
       "invalid args `enabled` for command `set_launch_at_login_enabled`: invalid type: string "
       "\"yes\", expected a boolean"},
      {"register_screenshot_shortcut",
       {{"shortcut", 7}},
       "invalid args `shortcut` for command `register_screenshot_shortcut`: invalid type: "
       "integer `7`, expected a string"},
  };
  for (const auto& c : cases) {
    // Holds what the dispatcher posts until the loop below runs it. It is declared before the
    // dispatcher, whose callback refers to it, and so outlives it.
    std::vector<std::function<void()>> tasks;
    lib::Dispatcher dispatcher(
        table, {}, [&](std::function<void()> task) { tasks.push_back(std::move(task)); });
    std::optional<lib::CommandResult> answer;
    // True means only that the call was accepted; the refusal itself arrives through the callback.
    ASSERT_TRUE(dispatcher.handle(
        {c.command, c.payload, false, {"main", "main", "app://localhost/index.html", true}},
        [&](lib::CommandResult result) { answer = std::move(result); }));
    for (auto& task : tasks)
      task();
    ASSERT_TRUE(answer.has_value()) << c.command;
    ASSERT_FALSE(answer->has_value()) << c.command << " " << c.payload.dump();
    EXPECT_EQ(answer->error().value, c.error) << c.payload.dump();
  }
}

TEST(SettingsCommandArgsTest, ReadsThePayloadAsObjectOrArray) {
  // An explicit null reads like an absent id, and the unknown key "extra" is ignored rather than
  // refused.
  const auto from_object = record::read<MessageNotificationPayload>(
      Json{{"title", "t"}, {"body", "b"}, {"roomId", nullptr}, {"extra", 1}});
  ASSERT_TRUE(from_object);
  EXPECT_EQ(from_object->room_id, nullopt);
  // Array elements are read by position: title, body, room id, message id. The trailing null is
  // needed to reach the length of four.
  const auto from_array =
      record::read<MessageNotificationPayload>(Json::array({"t", "b", "r", nullptr}));
  ASSERT_TRUE(from_array);
  EXPECT_EQ(from_array->room_id, optional<string>("r"));
  EXPECT_EQ(from_array->message_id, nullopt);
}

TEST(RequiredShortcutTest, TrimsAndRefusesBlank) {
  EXPECT_EQ(required_shortcut("  Ctrl+Alt+S \u3000"), string("Ctrl+Alt+S"));
  for (const char* blank : {"", "   ", "\u3000\t"})
    EXPECT_EQ(required_shortcut(blank).error(), "shortcut is required");
}

}  // namespace
}  // namespace lumo::native::settings

namespace lumo::platform::shortcuts {
namespace {

TEST(AcceleratorTest, ParsesModifiersAndKeysInAnyCase) {
  struct Case {
    const char* text;
    Accelerator expected;
  };
  // Aliases fold into one bit, so Super+Meta+Cmd sets kSuper once, and the order of modifiers does
  // not matter. Letters give the lower-case keyval and add no Shift: "A" is GDK_KEY_a. In "Ctrl++"
  // the second plus is the key, and "f1" shows that a key may stand without modifiers.
  const std::vector<Case> cases = {
      {"Ctrl+Alt+S", {kControl | kAlt, GDK_KEY_s}},
      {"ctrl+alt+s", {kControl | kAlt, GDK_KEY_s}},
      {"CONTROL+Option+s", {kControl | kAlt, GDK_KEY_s}},
      {"Command+Control+A", {kSuper | kControl, GDK_KEY_a}},
      {"Super+Meta+Cmd+a", {kSuper, GDK_KEY_a}},
      {"CommandOrControl+,", {kControl, GDK_KEY_comma}},
      {"Shift+!", {kShift, GDK_KEY_exclam}},
      {"Ctrl+7", {kControl, GDK_KEY_7}},
      {"Alt+F12", {kAlt, GDK_KEY_F12}},
      {"f1", {0, GDK_KEY_F1}},
      {"Ctrl+ArrowUp", {kControl, GDK_KEY_Up}},
      {"Ctrl+arrowright", {kControl, GDK_KEY_Right}},
      {"Ctrl+Enter", {kControl, GDK_KEY_Return}},
      {"Alt+space", {kAlt, GDK_KEY_space}},
      {"Ctrl+PageDown", {kControl, GDK_KEY_Page_Down}},
      {"Ctrl+Backspace", {kControl, GDK_KEY_BackSpace}},
      {"Ctrl++", {kControl, GDK_KEY_plus}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(AcceleratorTest, RefusesTextsWithoutAKnownKey) {
  // The last part must be a key and everything before it a modifier. "Ctrl+Alt" therefore has no
  // key, and "Ctrl+A+B" fails on `A`, not on `B`. Messages quote the text as typed.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Ctrl+", "shortcut `Ctrl+` has no key"},
      {"", "shortcut `` has no key"},
      {"Ctrl+Alt", "shortcut `Ctrl+Alt` has no key"},
      {"Ctrl+Foo", "unknown key `Foo` in shortcut `Ctrl+Foo`"},
      {"Ctrl+F13", "unknown key `F13` in shortcut `Ctrl+F13`"},
      {"Hyper+A", "unknown modifier `Hyper` in shortcut `Hyper+A`"},
      {"Ctrl+A+B", "unknown modifier `A` in shortcut `Ctrl+A+B`"},
  };
  for (const auto& [text, error] : cases)
    EXPECT_EQ(parse_accelerator(text).error(), error) << text;
}

}  // namespace
}  // namespace lumo::platform::shortcuts
