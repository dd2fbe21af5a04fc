#include "device/command_output.h"

#include <gtest/gtest.h>

namespace lumo::device {
namespace {

struct ToolCase {
  const char* name;
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> output;
};

void PrintTo(const ToolCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandOutputTest : public testing::TestWithParam<ToolCase> {};

TEST_P(CommandOutputTest, AnswersTrimmedStandardOutputOfASuccessfulRun) {
  const auto& c = GetParam();
  EXPECT_EQ(command_output(c.program, c.args), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, CommandOutputTest,
    testing::Values(ToolCase{"Trimmed", "printf", {"  14.5 \n"}, "14.5"},
                    ToolCase{"ArgumentsAreNotShellWords",
                             "printf",
                             {"%s|%s", "$HOME; echo x", "a b"},
                             "$HOME; echo x|a b"},
                    ToolCase{"StandardErrorDropped", "sh", {"-c", "echo out; echo err >&2"}, "out"},
                    ToolCase{"OnlyStandardError", "sh", {"-c", "echo err >&2"}, std::nullopt},
                    ToolCase{"OnlyWhiteSpace", "printf", {" \n\t "}, std::nullopt},
                    ToolCase{"NonZeroExit", "sh", {"-c", "echo partial; exit 3"}, std::nullopt},
                    ToolCase{"KilledBySignal", "sh", {"-c", "echo x; kill -KILL $$"}, std::nullopt},
                    ToolCase{"MissingProgram", "lumo-no-such-tool", {}, std::nullopt},
                    ToolCase{"StandardInputIsEmpty", "cat", {}, std::nullopt},
                    ToolCase{
                        "InvalidUtf8Replaced", "printf", {"a\\377b\\342\\202"}, "a\uFFFDb\uFFFD"},
                    ToolCase{"MultiLine", "printf", {"\nfirst\nsecond\n\n"}, "first\nsecond"}),
    [](const auto& info) { return std::string(info.param.name); });

// A tool that never ends is killed at the time limit and counts as failed, whether it keeps
// its standard output open or not.
TEST(CommandOutput, GivesUpOnAToolThatHangs) {
  const std::chrono::milliseconds limit(200);
  EXPECT_EQ(command_output("sh", {"-c", "echo started; exec sleep 30"}, limit), std::nullopt);
  EXPECT_EQ(command_output("sh", {"-c", "exec >/dev/null; exec sleep 30"}, limit), std::nullopt);
}

TEST(Utf8, LossyDecodingReplacesEachBrokenSequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"語言", "語言"},
      {"\xFF", "\uFFFD"},
      {"a\xE8\xAA", "a\uFFFD"},  // cut short: one replacement
      {"\xE8\xAA"
       "b",
       "\uFFFD"
       "b"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong form: each byte
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(decode_utf8_lossy(bytes), text) << bytes;
    EXPECT_EQ(is_valid_utf8(bytes), bytes == text) << bytes;
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},   {" \t\r\n", ""},        {"\u3000名前\u00A0", "名前"}, {"\u2003a b\u2029", "a b"},
      {"x", "x"}, {"\u200Bz", "\u200Bz"},  // a zero-width space is not white space
  };
  for (const auto& [text, trimmed] : cases)
    EXPECT_EQ(trim_whitespace(text), trimmed) << text;
}

}  // namespace
}  // namespace lumo::device
