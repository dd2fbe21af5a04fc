/*
 * Runs real command-line tools through command_output and checks that it answers the trimmed
 * standard output of a successful run, or nullopt in the other cases. A table of tools, fed to one
 * parameterized test, covers output, exit status, signals and encoding. A separate test gives a
 * short time limit to tools that hang. The tests need printf, sh, cat and sleep on the machine.
 */
#include "device/command_output.h"

#include <gtest/gtest.h>

namespace lumo::device {
namespace {

struct ToolCase {
  const char* name;
  std::string program;
  std::vector<std::string> args;
  // nullopt stands both for a failed run and for a run that left nothing after trimming.
  std::optional<std::string> output;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const ToolCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandOutputTest : public testing::TestWithParam<ToolCase> {};

TEST_P(CommandOutputTest, AnswersTrimmedStandardOutputOfASuccessfulRun) {
  const auto& c = GetParam();
  EXPECT_EQ(command_output(c.program, c.args), c.output);
}

// In InvalidUtf8Replaced the backslashes reach printf, which turns \377 into one invalid byte and
// \342\202 into the first two bytes of a three-byte character. Each of the two becomes a single
// U+FFFD. KilledBySignal and NonZeroExit print before they fail, so they show that partial output
// is dropped.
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
  // exec replaces the shell, so the sleeping process is the direct child and still holds the
  // output open.
  EXPECT_EQ(command_output("sh", {"-c", "echo started; exec sleep 30"}, limit), std::nullopt);
  // Here the output closes at once while the process lives on, so the limit has to cover the wait
  // for the exit as well as the read.
  EXPECT_EQ(command_output("sh", {"-c", "exec >/dev/null; exec sleep 30"}, limit), std::nullopt);
}

}  // namespace
}  // namespace lumo::device
