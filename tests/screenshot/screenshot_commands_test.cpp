/*
 * Sends JSON payloads through the screenshot command table and compares the exact answers. Each
 * test builds a Dispatch, whose call() parses the payload, runs the command and returns its result
 * in the same step. The cases follow a command's order of checks: arguments are converted first
 * and fail with a text, then the body tests its ids and fails with a record of code and message.
 */
#include <gtest/gtest.h>

#include <optional>

#include "lib/dispatcher.h"
#include "screenshot/screenshot_commands.h"

namespace lumo::screenshot {
namespace {

using lib::CommandResult;
using lib::Json;

// The real table and dispatcher, tasks run at once; only bodies that never reach a window run.
struct Dispatch {
  std::shared_ptr<lib::CommandTable> table = std::make_shared<lib::CommandTable>();
  Dispatch() { EXPECT_TRUE(table->add_all(screenshot_commands())); }

  // Each call gets a new dispatcher over the shared table, so only the table carries over between
  // calls of one test.
  CommandResult call(const std::string& command, const char* payload) {
    // Tasks run inside handle() itself, so for these commands the answer is there when it returns
    // and no loop has to turn.
    lib::Dispatcher dispatcher(table, framework::AppHandle(),
                               [](std::function<void()> task) { task(); });
    std::optional<CommandResult> answer;
    const bool handled = dispatcher.handle(
        {command, Json::parse(payload), false, {"main", "main", "app://localhost/", true}},
        [&answer](CommandResult result) { answer = std::move(result); });
    // Checked apart from the answer: a command that fails must still count as handled. If the
    // callback did not run, the caller gets "no answer" as an error.
    EXPECT_TRUE(handled);
    return answer ? std::move(*answer) : fail(lib::CommandError("no answer"));
  }
};

// Several `rect` payloads leave out sessionId as well, yet the expected text is about `rect`. This
// pins that arguments are converted before the body looks for missing ids.
TEST(ScreenshotCommandsTest, ArgumentsFailWithTheInvalidArgsTextBeforeTheBody) {
  Dispatch d;
  struct Case {
    const char* command;
    const char* payload;
    const char* text;
  };
  const Case cases[] = {
      {"confirm_screenshot_selection", R"({"sessionId":"s","displayId":"1"})",
       "invalid args `rect` for command `confirm_screenshot_selection`: command "
       "confirm_screenshot_selection missing required key rect"},
      {"confirm_screenshot_selection", R"({"rect":{"x":0,"y":0,"width":10.5,"height":10}})",
       "invalid args `rect` for command `confirm_screenshot_selection`: invalid type: floating "
       "point `10.5`, expected u32"},
      {"confirm_screenshot_selection", R"({"rect":{"x":-1,"y":0,"width":1,"height":1}})",
       "invalid args `rect` for command `confirm_screenshot_selection`: invalid value: integer "
       "`-1`, expected u32"},
      {"confirm_screenshot_selection", R"({"rect":[0,0,1,1],"annotations":[{"type":"Arrow"}]})",
       "invalid args `annotations` for command `confirm_screenshot_selection`: unknown variant "
       "`Arrow`, expected one of `arrow`, `line`, `rectangle`, `brush`, `text`, `mosaic`"},
      {"start_screenshot_session", R"({"hideCurrentWindow":"false"})",
       "invalid args `hideCurrentWindow` for command `start_screenshot_session`: invalid type: "
       "string \"false\", expected a boolean"},
      {"cancel_screenshot_session", R"({"sessionId":5})",
       "invalid args `sessionId` for command `cancel_screenshot_session`: invalid type: integer "
       "`5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto answer = d.call(c.command, c.payload);
    ASSERT_FALSE(answer) << c.payload;
    // An argument failure is a plain JSON string, unlike the records the body returns in the next
    // test.
    EXPECT_EQ(answer.error().value, Json(c.text)) << c.payload;
  }
}

TEST(ScreenshotCommandsTest, ConfirmReportsMissingIdsAsRecordsInOrder) {
  Dispatch d;
  // Both ids are missing here and sessionId is reported, which fixes the order of the checks. The
  // rect is valid, in its array form, so that the call gets as far as the body.
  auto no_ids = d.call("confirm_screenshot_selection", R"({"rect":[0,0,1,1]})");
  ASSERT_FALSE(no_ids);
  EXPECT_EQ(no_ids.error().value,
            Json::parse(R"({"code":"captureFailed","message":"missing sessionId"})"));
  auto no_display = d.call("confirm_screenshot_selection", R"({"sessionId":"s","rect":[0,0,1,1]})");
  ASSERT_FALSE(no_display);
  EXPECT_EQ(no_display.error().value,
            Json::parse(R"({"code":"displayNotFound","message":"missing displayId"})"));
  // With both ids present the session lookup comes next. No test here starts a session, so the id
  // is unknown.
  auto unknown = d.call("confirm_screenshot_selection",
                        R"({"sessionId":"screenshot-1","displayId":"1","rect":[0,0,1,1]})");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().value,
            Json::parse(R"({"code":"captureFailed","message":"screenshot session not found"})"));
}

// Cancelling succeeds with null even when there is nothing to cancel, so a caller may repeat it.
// The last payload appears twice to cover the repeat.
TEST(ScreenshotCommandsTest, CancelAnswersNullForAbsentUnknownAndRepeatedIds) {
  Dispatch d;
  for (const char* payload : {"{}", R"({"sessionId":null})", R"({"sessionId":"screenshot-9"})",
                              R"({"sessionId":"screenshot-9"})"}) {
    auto answer = d.call("cancel_screenshot_session", payload);
    ASSERT_TRUE(answer) << payload;
    EXPECT_TRUE(answer->is_null());
  }
  // The snake_case key is not taken as the argument, so the command answers as if no image had
  // been given. Its error is a plain string, not a record.
  auto write = d.call("write_image_clipboard", R"({"image_base64":"AAAA"})");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().value, Json("missing image_base64"));
}

}  // namespace
}  // namespace lumo::screenshot
