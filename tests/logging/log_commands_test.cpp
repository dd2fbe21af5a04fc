/*
 * Exercises the path a page's log message takes into the log files and the path the end of the log
 * takes back to the page. Level mapping, line format, tail reading and path quoting are tested by
 * direct calls, then both commands are looked up in the command table and run with JSON payloads
 * for their modes, argument errors and answers. The installed logger is state shared by the whole
 * process, so a test that sets one up must also remove it with install(nullptr). A fixed clock and
 * a temporary folder per test let the expected file contents be compared byte for byte.
 */
#include "logging/log_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <stdexcept>

#include "lib/dispatcher.h"
#include "test_support.h"

namespace lumo::logging {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Must agree with the clock in config_for: 2025-03-04 plus 5 h, 6 min and 7 s prints as this text,
// with no time zone shift.
constexpr const char* kStamp = "[2025-03-04][05:06:07]";

LoggerConfig config_for(const std::filesystem::path& dir) {
  LoggerConfig config;
  config.log_dir = dir;
  // The line test reads LumoDesktop.log by this name, so the two must change together.
  config.product_name = "LumoDesktop";
  config.console = false;
  config.clock = [] {
    using namespace std::chrono;
    return sys_days(year(2025) / 3 / 4) + hours(5) + minutes(6) + seconds(7);
  };
  return config;
}

// Installs a logger on a fresh folder for the length of one test.
class InstalledLoggerTest : public testing::Test {
 protected:
  // A failed assertion here makes GoogleTest skip the test body, so no test runs without its
  // logger.
  void SetUp() override { ASSERT_TRUE(setup_logger(config_for(m_dir.path())).has_value()); }
  // Runs before the fixture's members are destroyed, so the logger is gone before its folder is.
  void TearDown() override { install(nullptr); }
  // Read while the logger is still installed, so the tests also require a record to be in the file
  // by the time the logging call returns.
  [[nodiscard]] std::string app_log() const { return read_file(m_dir.path() / "app.log"); }
  [[nodiscard]] const std::filesystem::path& dir() const { return m_dir.path(); }

 private:
  TempDir m_dir;
};

// The reference points into the caller's vector, which must outlive it. An unknown name throws,
// which GoogleTest reports as a failure of the test.
const lib::Command& find_command(const std::vector<lib::Command>& commands, std::string_view name) {
  for (const auto& command : commands)
    if (command.name == name)
      return command;
  throw std::runtime_error("no such command");
}

// Keeps its own copy of the path and ignores the context, which is why run can pass a default one.
LogDirResolver fixed_dir(std::filesystem::path dir) {
  return [dir](const lib::CommandContext&) -> Result<std::filesystem::path> { return dir; };
}

// Runs a command the way the dispatcher does: arguments first, then the body.
lib::CommandResult run(const lib::Command& command, const lib::Json& payload) {
  // The body runs at once on the test's thread whatever the command's mode, so the tests check the
  // mode separately. Argument errors come back in the same result as errors of the work itself.
  return command.body({payload}, lib::CommandContext{});
}

// --- log_frontend ---

struct LevelCase {
  const char* text;
  Level level;
};

class FrontendLevelTest : public testing::TestWithParam<LevelCase> {};

TEST_P(FrontendLevelTest, MapsCaseInsensitively) {
  EXPECT_EQ(frontend_level(GetParam().text), GetParam().level) << GetParam().text;
}

// The whole word must match, ignoring ASCII case, and anything else becomes Info. So "warning"
// does not count as "warn", a leading space is not trimmed, and full-width letters are not folded.
INSTANTIATE_TEST_SUITE_P(
    Levels, FrontendLevelTest,
    testing::Values(LevelCase{"warn", Level::Warn}, LevelCase{"WARN", Level::Warn},
                    LevelCase{"Warn", Level::Warn}, LevelCase{"debug", Level::Debug},
                    LevelCase{"Debug", Level::Debug}, LevelCase{"error", Level::Error},
                    LevelCase{"ERROR", Level::Error}, LevelCase{"info", Level::Info},
                    LevelCase{"warning", Level::Info}, LevelCase{"trace", Level::Info},
                    LevelCase{"log", Level::Info}, LevelCase{"critical", Level::Info},
                    LevelCase{"", Level::Info}, LevelCase{" warn", Level::Info},
                    LevelCase{"ＷＡＲＮ", Level::Info}));

struct FrontendLineCase {
  const char* level;
  const char* message;
  // When absent, the line carries [frontend] where the number would stand.
  std::optional<std::int64_t> timestamp;
  const char* written;  // what lands in app.log after the time stamp; "" for nothing
};

// The parameter comes in through WithParamInterface because InstalledLoggerTest already derives
// from testing::Test; TestWithParam would add that base a second time.
class FrontendLineTest : public InstalledLoggerTest,
                         public testing::WithParamInterface<FrontendLineCase> {};

TEST_P(FrontendLineTest, WritesOneRecordUnderTheFrontendTarget) {
  const auto& c = GetParam();
  log_frontend(c.level, c.message, c.timestamp);
  // An empty text means the record is dropped, so not even the time stamp may appear.
  const std::string expected = *c.written ? std::string(kStamp) + c.written : "";
  EXPECT_EQ(app_log(), expected);
  // Both files must receive the same bytes.
  EXPECT_EQ(read_file(dir() / "LumoDesktop.log"), expected);
}

// The timestamps 0 and -5 are printed as numbers, which shows that presence decides, not the
// value. A line feed inside a message is written as it is, and debug records are dropped at the
// configured logger's level. In the URL case "u:p@" disappears and the satoken value is replaced,
// while page=1 stays.
INSTANTIATE_TEST_SUITE_P(
    Lines, FrontendLineTest,
    testing::Values(
        FrontendLineCase{"WARN", "slow", 1700000000123,
                         "[app_lib::logging][WARN] [1700000000123] slow\n"},
        FrontendLineCase{"info", "[ChatWindow] open", std::nullopt,
                         "[app_lib::logging][INFO] [frontend] [ChatWindow] open\n"},
        FrontendLineCase{"error", "x", 0, "[app_lib::logging][ERROR] [0] x\n"},
        FrontendLineCase{"critical", "y", -5, "[app_lib::logging][INFO] [-5] y\n"},
        FrontendLineCase{"info", "two\nlines", std::nullopt,
                         "[app_lib::logging][INFO] [frontend] two\nlines\n"},
        FrontendLineCase{"info", "", std::nullopt, "[app_lib::logging][INFO] [frontend] \n"},
        FrontendLineCase{"Debug", "dropped", 1, ""},
        FrontendLineCase{"debug", "dropped", std::nullopt, ""},
        // URLs lose user information and token values on the way into the log.
        FrontendLineCase{"info", "[Api] GET https://u:p@api.example/v1?satoken=s&page=1 failed",
                         std::nullopt,
                         "[app_lib::logging][INFO] [frontend] [Api] GET "
                         "https://api.example/v1?satoken=[REDACTED]&page=1 failed\n"}));

TEST(FrontendLog, WritesNothingWithoutALogger) {
  // Clears the process-wide logger first, so the result does not depend on which tests ran before.
  install(nullptr);
  log_frontend("error", "nowhere", std::nullopt);  // never fails
}

TEST_F(InstalledLoggerTest, LogFrontendCommandAnswersNull) {
  const auto commands = logging_commands(fixed_dir(dir()));
  const auto& command = find_command(commands, "log_frontend");
  EXPECT_EQ(command.mode, lib::CommandMode::Sync);

  // A null timestamp counts as a missing one: the expected line says [frontend].
  auto answer = run(command, {{"level", "warn"}, {"message", "m"}, {"timestamp", nullptr}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->is_null());
  // The unknown key "extra" is ignored rather than rejected.
  answer = run(command, {{"level", "info"}, {"message", "n"}, {"timestamp", 42}, {"extra", 1}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(app_log(), std::string(kStamp) + "[app_lib::logging][WARN] [frontend] m\n" + kStamp +
                           "[app_lib::logging][INFO] [42] n\n");
}

TEST(LogFrontendCommand, RejectsBadArgumentsBeforeTheBody) {
  const auto commands = logging_commands(fixed_dir("/nonexistent"));
  const auto& command = find_command(commands, "log_frontend");
  // The first payload lacks a required key; the second has a fractional timestamp, which is
  // refused rather than cut to 1.
  const std::pair<lib::Json, const char*> cases[] = {
      {{{"message", "m"}},
       "invalid args `level` for command `log_frontend`: "
       "command log_frontend missing required key level"},
      {{{"level", "info"}, {"message", "m"}, {"timestamp", 1.5}},
       "invalid args `timestamp` for command `log_frontend`: "
       "invalid type: floating point `1.5`, expected i64"},
  };
  for (const auto& [payload, text] : cases) {
    auto answer = run(command, payload);
    ASSERT_FALSE(answer.has_value()) << payload;
    EXPECT_EQ(answer.error().value, text);
  }
}

// --- read_log_tail ---

struct TailCase {
  // Becomes part of the test's name, so it must be unique within the suite and hold just letters
  // and digits.
  const char* name;
  std::string content;
  // No value asks for the default count of 200; larger requests are cut to 2000.
  std::optional<std::uint64_t> lines;
  std::string tail;
};

// GoogleTest finds this overload by the argument's type and prints the short name instead of
// content that may run to thousands of lines.
void PrintTo(const TailCase& c, std::ostream* out) {
  *out << c.name;
}

class TailTest : public testing::TestWithParam<TailCase> {};

TEST_P(TailTest, AnswersTheLastLines) {
  const auto& c = GetParam();
  TempDir dir;
  write_file(dir.path() / "app.log", c.content);
  auto tail = read_log_tail(dir.path(), c.lines);
  // The streamed part is evaluated only when the assertion fails, so error() is not called on a
  // result that holds a value.
  ASSERT_TRUE(tail.has_value()) << tail.error();
  EXPECT_EQ(*tail, c.tail);
}

std::string numbered_lines(int first, int last, const char* ending = "\n") {
  std::string out;
  for (int i = first; i <= last; ++i)
    out += fmt::format("line {}{}", i, ending);
  return out;
}

// Joins the lines first..last with line feeds, as the tail is answered.
std::string joined(int first, int last) {
  // Needs first <= last, since pop_back on an empty string is undefined.
  std::string out = numbered_lines(first, last);
  out.pop_back();
  return out;
}

// The expected first line is total - count + 1: 300 - 200 + 1 = 101 by default, and 5000 - 2000 +
// 1 = 3001 at the cap. A carriage return is removed only directly before a line feed, and just one
// of them. "a\n\n" holds two lines, "a" and an empty one, so asking for one answers "" and asking
// for two answers "a\n".
INSTANTIATE_TEST_SUITE_P(
    Cases, TailTest,
    testing::Values(
        TailCase{"Empty", "", std::nullopt, ""}, TailCase{"EmptyAskedForLines", "", 10, ""},
        TailCase{"ZeroLines", "a\nb\n", 0, ""},
        TailCase{"FinalFeedStartsNoLine", "a\nb\nc\n", std::nullopt, "a\nb\nc"},
        TailCase{"NoFinalFeed", "a\nb\nc", 2, "b\nc"},
        TailCase{"Crlf", "a\r\nb\r\n", std::nullopt, "a\nb"},
        TailCase{"CrlfWithoutFinalFeed", "a\r\nb", 1, "b"},
        TailCase{"OneCarriageReturnRemoved", "a\r\r\nb\n", std::nullopt, "a\r\nb"},
        TailCase{"LoneCarriageReturnKept", "a\rb\nc\r", std::nullopt, "a\rb\nc\r"},
        TailCase{"OnlyAFeed", "\n", std::nullopt, ""}, TailCase{"EmptyLastLine", "a\n\n", 1, ""},
        TailCase{"EmptyLinesKept", "a\n\n", 2, "a\n"},
        TailCase{"FewerLinesThanAsked", "x\ny\n", 50, "x\ny"},
        TailCase{"DefaultIs200", numbered_lines(1, 300), std::nullopt, joined(101, 300)},
        TailCase{"AtMost2000", numbered_lines(1, 5000), 5000, joined(3001, 5000)},
        TailCase{"HugeRequest", numbered_lines(1, 2500), std::numeric_limits<std::uint64_t>::max(),
                 joined(501, 2500)},
        TailCase{"CrlfAcrossReadChunks", numbered_lines(1, 20000, "\r\n"), 1500,
                 joined(18501, 20000)},
        TailCase{"ChineseText", "应用启动，版本: 5.1.16\n讀取\n", 1, "讀取"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tail, MatchesAWholeFileSplitOnLargeFiles) {
  // Long lines of changing length, with multi-byte characters straddling read chunks.
  std::string content;
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    // Line i carries i % 97 three-byte characters, so line lengths and character borders keep
    // shifting through the file.
    std::string line = fmt::format("{} ", i);
    for (int k = 0; k < i % 97; ++k)
      line += "語";
    lines.push_back(line);
    // Every third line ends in CRLF, yet the expected text below joins with plain feeds, so the
    // carriage returns must be gone from the answer.
    content += line + (i % 3 == 0 ? "\r\n" : "\n");
  }
  // Guards the test's own data: below 196608 bytes the file might no longer cross enough chunk
  // borders.
  ASSERT_GT(content.size(), 3u * 64 * 1024);
  TempDir dir;
  write_file(dir.path() / "app.log", content);
  // Each count must stay within the cap of 2000 and below the 3000 lines, or the unsigned
  // subtraction below would wrap.
  for (const std::uint64_t n : {1u, 2u, 777u, 2000u}) {
    std::string expected;
    for (std::size_t i = lines.size() - n; i < lines.size(); ++i)
      expected += lines[i] + (i + 1 < lines.size() ? "\n" : "");
    auto tail = read_log_tail(dir.path(), n);
    ASSERT_TRUE(tail.has_value()) << tail.error();
    EXPECT_EQ(*tail, expected) << n;
  }
}

struct InvalidCase {
  const char* name;
  std::string content;
};

void PrintTo(const InvalidCase& c, std::ostream* out) {
  *out << c.name;
}

class InvalidUtf8Test : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidUtf8Test, RejectsTheWholeFile) {
  TempDir dir;
  write_file(dir.path() / "app.log", GetParam().content);
  // Asking for zero lines must still fail, so the encoding is checked even when no text would be
  // returned.
  for (const std::optional<std::uint64_t> lines :
       {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(0)}) {
    auto tail = read_log_tail(dir.path(), lines);
    ASSERT_FALSE(tail.has_value());
    EXPECT_EQ(tail.error(), "讀取日誌文件失敗: stream did not contain valid UTF-8");
  }
}

// 0xC3 needs a continuation byte but "(" follows; E8 AA is a three-byte character missing its last
// byte; C0 AF is a two-byte form of "/"; ED A0 80 encodes U+D800; F4 90 80 80 encodes U+110000,
// one past the last code point.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidUtf8Test,
    testing::Values(InvalidCase{"InTheTail", "ok\nbad \xFF\n"},
                    // Far before the lines asked for: the answer is still a rejection.
                    InvalidCase{"LongBeforeTheTail", "\xC3\x28\n" + numbered_lines(1, 20000)},
                    InvalidCase{"CutAtTheEnd", "ok\n\xE8\xAA"},
                    InvalidCase{"Overlong", "\xC0\xAF\n"},
                    InvalidCase{"Surrogate", "\xED\xA0\x80\n"},
                    InvalidCase{"AboveUnicode", "\xF4\x90\x80\x80\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tail, ReadsTheOlderFileNameWhenAppLogIsMissing) {
  TempDir dir;
  write_file(dir.path() / "app.log.log", "old\nnames\n");
  auto tail = read_log_tail(dir.path(), std::nullopt);
  ASSERT_TRUE(tail.has_value()) << tail.error();
  EXPECT_EQ(*tail, "old\nnames");

  // The older file is still there, so this shows that app.log wins when both exist.
  write_file(dir.path() / "app.log", "current\n");
  tail = read_log_tail(dir.path(), std::nullopt);
  ASSERT_TRUE(tail.has_value()) << tail.error();
  EXPECT_EQ(*tail, "current");
}

TEST(Tail, ResolvesWithTheMissingFileText) {
  TempDir dir;
  auto tail = read_log_tail(dir.path(), std::nullopt);
  // A missing log is a successful answer whose text names the quoted path, not an error.
  ASSERT_TRUE(tail.has_value());
  EXPECT_EQ(*tail, "日誌文件不存在：\"" + (dir.path() / "app.log").string() + "\"");
}

TEST(Tail, RejectsAFolderInPlaceOfTheFile) {
  TempDir dir;
  // The name exists, so the missing-file text does not apply and the read error is reported.
  std::filesystem::create_directory(dir.path() / "app.log");
  auto tail = read_log_tail(dir.path(), std::nullopt);
  ASSERT_FALSE(tail.has_value());
  EXPECT_EQ(tail.error(), "讀取日誌文件失敗: Is a directory");
}

TEST(QuotePath, EscapesQuotesBackslashesAndControls) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/.local/state/app/logs/app.log", "\"/home/u/.local/state/app/logs/app.log\""},
      {"/a \"b\"/c\\d", "\"/a \\\"b\\\"/c\\\\d\""},
      {"/x\ny\tz\r", "\"/x\\ny\\tz\\r\""},
      {std::string("/n\0l", 4), "\"/n\\0l\""},
      {"/esc\x1b", "\"/esc\\u{1b}\""},
      {"/del\x7f", "\"/del\\u{7f}\""},
      {"/c1\xC2\x85", "\"/c1\\u{85}\""},
      {"/日誌/it's", "\"/日誌/it's\""},
      {"/bad\xFF\xC3", "\"/bad\\xFF\\xC3\""},
  };
  for (const auto& [path, quoted] : cases)
    EXPECT_EQ(quote_path(path), quoted);
}

// The start-up size rule as the front end sees it through the tail.
TEST(Tail, OnlyLinesSinceStartAfterAnOversizedFile) {
  // The two sizes sit on either side of the limit: 40000 bytes are kept, 40001 are discarded at
  // start-up.
  for (const std::size_t old_size : {std::size_t{40000}, std::size_t{40001}}) {
    TempDir dir;
    // Leaves room for the four bytes of "\nend", so the total is exactly old_size.
    std::string old(old_size - 4, 'o');
    old += "\nend";  // a last line without its feed, then the new start-up line follows it
    ASSERT_EQ(old.size(), old_size);
    write_file(dir.path() / "app.log", old);
    // Must come after the old file is written, because the size is judged during setup.
    ASSERT_TRUE(setup_logger(config_for(dir.path())).has_value());
    logging::info("app_lib", "应用启动，版本: {}", "5.1.16");
    install(nullptr);

    // Has no line feed, since the tail leaves out the final one.
    const std::string start_line = std::string(kStamp) + "[app_lib][INFO] 应用启动，版本: 5.1.16";
    auto tail = read_log_tail(dir.path(), 2);
    ASSERT_TRUE(tail.has_value()) << tail.error();
    // In the kept file the new record continues the unfinished line, giving "end" followed by the
    // stamp. In the other case two lines are requested but one exists.
    if (old_size == 40000)
      EXPECT_EQ(*tail, std::string(old_size - 4, 'o') + "\nend" + start_line);
    else
      EXPECT_EQ(*tail, start_line);
  }
}

TEST(ReadLogTailCommand, ReadsTheResolvedDirectory) {
  TempDir dir;
  write_file(dir.path() / "app.log", "a\nb\nc\n");
  const auto commands = logging_commands(fixed_dir(dir.path()));
  const auto& command = find_command(commands, "read_log_tail");
  EXPECT_EQ(command.mode, lib::CommandMode::Blocking);

  const std::pair<lib::Json, const char*> cases[] = {
      {lib::Json::object(), "a\nb\nc"},
      {{{"lines", nullptr}}, "a\nb\nc"},
      {{{"lines", 1}}, "c"},
      {{{"lines", 0}}, ""},
      {lib::Json::array(), "a\nb\nc"},  // not an object: no keys, so the default count
  };
  for (const auto& [payload, text] : cases) {
    auto answer = run(command, payload);
    ASSERT_TRUE(answer.has_value()) << payload;
    // The answer is a JSON string, so the expected text is wrapped before comparing.
    EXPECT_EQ(*answer, lib::Json(text)) << payload;
  }
}

TEST(ReadLogTailCommand, RejectsBadLineCounts) {
  const auto commands = logging_commands(fixed_dir("/nonexistent"));
  const auto& command = find_command(commands, "read_log_tail");
  // A negative count is refused instead of wrapping to a huge unsigned one, and a numeric string
  // is not converted.
  const std::pair<lib::Json, const char*> cases[] = {
      {{{"lines", -1}},
       "invalid args `lines` for command `read_log_tail`: "
       "invalid value: integer `-1`, expected u64"},
      {{{"lines", "5"}},
       "invalid args `lines` for command `read_log_tail`: "
       "invalid type: string \"5\", expected u64"},
  };
  for (const auto& [payload, text] : cases) {
    auto answer = run(command, payload);
    ASSERT_FALSE(answer.has_value()) << payload;
    EXPECT_EQ(answer.error().value, text);
  }
}

TEST(ReadLogTailCommand, RejectsWhenTheDirectoryIsUnknown) {
  const auto commands =
      logging_commands([](const lib::CommandContext&) -> Result<std::filesystem::path> {
        // The resolver's own text must survive behind the command's prefix.
        return fail(std::string("no state directory"));
      });
  auto answer = run(find_command(commands, "read_log_tail"), lib::Json::object());
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().value, "無法獲取日誌目錄: no state directory");
}

TEST(ReadLogTailCommand, PassesReadFailuresOn) {
  TempDir dir;
  write_file(dir.path() / "app.log", "\xFF");
  const auto commands = logging_commands(fixed_dir(dir.path()));
  auto answer = run(find_command(commands, "read_log_tail"), lib::Json::object());
  ASSERT_FALSE(answer.has_value());
  // The same text as from a direct read_log_tail call: the command adds no prefix to read
  // failures, unlike resolver failures.
  EXPECT_EQ(answer.error().value, "讀取日誌文件失敗: stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace lumo::logging
