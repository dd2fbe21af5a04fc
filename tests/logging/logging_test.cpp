/*
 * Checks the logger against real files in throwaway folders, with a clock frozen at one moment so
 * that whole lines can be compared as text. The format tests call the formatter directly, while
 * the Logger tests open an instance, write through it and read the files back. What lies in the
 * folder before Logger::open decides whether it appends, sets a file aside or fails. The global
 * tests share one installed logger, which their fixture removes after each test. Tests that check
 * the mode of new files or folders clear the umask briefly and restore it before asserting
 * anything.
 */
#include "logging/logging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "test_support.h"

namespace lumo::logging {
namespace {

using namespace std::chrono;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Counts from midnight UTC of the given day, so no local time zone enters. The extra milliseconds
// may reach below a second: 1969-12-31 23:59:59 plus 500 ms lies half a second before the epoch.
system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss,
                             milliseconds extra = milliseconds(0)) {
  return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss) + extra;
}

// The time is captured by value, so the clock can outlive its argument and returns the same moment
// on every call.
Clock fixed_clock(system_clock::time_point at) {
  return [at] { return at; };
}

// Console output is off so that a test's records do not mix with the test runner's own output; the
// one test that needs it switches it on. Callers change single fields of the returned copy before
// opening.
LoggerConfig config_for(const TempDir& dir, Clock clock = fixed_clock(utc(2025, 3, 4, 5, 6, 7))) {
  LoggerConfig config;
  config.log_dir = dir.path();
  config.product_name = "LumoDesktop";
  config.console = false;
  config.clock = std::move(clock);
  return config;
}

struct LineCase {
  system_clock::time_point time;
  const char* target;
  Level level;
  const char* message;
  const char* line;
};

class FormatLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(FormatLineTest, StampsUtcTargetAndLevel) {
  const auto& c = GetParam();
  EXPECT_EQ(format_line(c.time, c.target, c.level, c.message), c.line);
}

// The 1969 case sits at -500 ms from the epoch. Dividing toward zero would turn that into
// 1970-01-01 00:00:00, so the expected 23:59:59 needs rounding down to the earlier second. An
// empty message still leaves the space after the level, and a newline inside a message is written
// as it is.
INSTANTIATE_TEST_SUITE_P(
    Lines, FormatLineTest,
    testing::Values(LineCase{utc(2025, 3, 4, 5, 6, 7), "app_lib", Level::Info,
                             "应用启动，版本: 5.1.16",
                             "[2025-03-04][05:06:07][app_lib][INFO] 应用启动，版本: 5.1.16\n"},
                    LineCase{utc(1970, 1, 1, 0, 0, 0), "app_lib::native::window", Level::Warn, "w",
                             "[1970-01-01][00:00:00][app_lib::native::window][WARN] w\n"},
                    // Fractions of a second are cut, never rounded up.
                    LineCase{utc(2024, 2, 29, 23, 59, 59, milliseconds(999)), "t", Level::Error,
                             "e", "[2024-02-29][23:59:59][t][ERROR] e\n"},
                    LineCase{utc(1969, 12, 31, 23, 59, 59, milliseconds(500)), "t", Level::Debug,
                             "", "[1969-12-31][23:59:59][t][DEBUG] \n"},
                    LineCase{utc(2099, 12, 31, 3, 4, 5), "t", Level::Trace, "a\nb",
                             "[2099-12-31][03:04:05][t][TRACE] a\nb\n"}));

TEST(LevelName, SpellsEveryLevel) {
  const std::pair<Level, const char*> cases[] = {{Level::Error, "ERROR"},
                                                 {Level::Warn, "WARN"},
                                                 {Level::Info, "INFO"},
                                                 {Level::Debug, "DEBUG"},
                                                 {Level::Trace, "TRACE"}};
  for (const auto& [level, name] : cases)
    EXPECT_EQ(level_name(level), name);
}

// When appended is false, existing_bytes tells two cases apart: without a value there was nothing
// to keep, with one the old file must have moved.
struct SizeCase {
  const char* name;
  std::optional<std::size_t> existing_bytes;  // nothing: no file before start
  bool appended;                              // else set aside as "<file>.1"
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.name;
}

class StartupSizeTest : public testing::TestWithParam<SizeCase> {};

// The previous run's lines survive either way: appended to, or in "<file>.1" (which replaces
// the one an earlier start kept) when the file is over the limit.
TEST_P(StartupSizeTest, SetsAsideOnlyFilesOverTheLimit) {
  const auto& c = GetParam();
  TempDir dir;
  // A missing file and an empty one both give an empty string here; only the check of
  // existing_bytes below decides whether the file gets created.
  const std::string old(c.existing_bytes.value_or(0), 'x');
  for (const char* file : {"LumoDesktop.log", "app.log"}) {
    // A ".1" file is planted in every case, so the test can tell one that was replaced from one
    // that was left untouched.
    write_file(dir.path() / (std::string(file) + ".1"), "kept by an earlier start\n");
    if (c.existing_bytes)
      write_file(dir.path() / file, old);
  }

  auto logger = Logger::open(config_for(dir));
  ASSERT_TRUE(logger.has_value()) << logger.error();
  (*logger)->write(Level::Info, "app_lib", "fresh");

  const std::string fresh = "[2025-03-04][05:06:07][app_lib][INFO] fresh\n";
  // Missing gives false because there is no size, AtLimit gives false because it is appended to,
  // and OverLimit (40001 bytes, not appended) gives true.
  const bool set_aside = c.existing_bytes && !c.appended;
  std::vector<std::filesystem::path> kept;
  for (const char* file : {"LumoDesktop.log", "app.log"}) {
    // Appending adds no separator: the AtLimit file must read as 40000 x's with the new line
    // directly behind them. In the other cases the new line stands alone.
    EXPECT_EQ(read_file(dir.path() / file), c.appended ? old + fresh : fresh) << file;
    EXPECT_EQ(read_file(dir.path() / (std::string(file) + ".1")),
              set_aside ? old : "kept by an earlier start\n")
        << file;
    // The paths are collected in the order of the loop, product file first, because the comparison
    // with kept_files() below is sensitive to order.
    if (set_aside)
      kept.push_back(dir.path() / (std::string(file) + ".1"));
  }
  EXPECT_EQ((*logger)->kept_files(), kept);
}

// The limit itself still counts as within: 40000 bytes are appended to and 40001 are set aside. An
// existing empty file takes the append path, unlike a missing one.
INSTANTIATE_TEST_SUITE_P(Sizes, StartupSizeTest,
                         testing::Values(SizeCase{"Missing", std::nullopt, false},
                                         SizeCase{"Empty", 0, true},
                                         SizeCase{"AtLimit", 40000, true},
                                         SizeCase{"OverLimit", 40001, false},
                                         SizeCase{"FarOver", 100000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Logger, FailsWhenAnOversizedFileCannotBeSetAside) {
  TempDir dir;
  write_file(dir.path() / "LumoDesktop.log", std::string(40001, 'x'));
  // A folder with something in it stands where the old file should go. A file cannot be renamed
  // over it, and a plain remove of a folder that is not empty fails too.
  std::filesystem::create_directories(dir.path() / "LumoDesktop.log.1" / "occupied");
  auto logger = Logger::open(config_for(dir));
  ASSERT_FALSE(logger.has_value());
  EXPECT_NE(logger.error().find("LumoDesktop.log.1"), std::string::npos) << logger.error();
  // A failed start must not cost the earlier lines, so the oversized file has to be unchanged.
  EXPECT_EQ(read_file(dir.path() / "LumoDesktop.log"), std::string(40001, 'x'));
}

TEST(Logger, OpensTheProductFileThenAppLog) {
  TempDir dir;
  auto logger = Logger::open(config_for(dir));
  ASSERT_TRUE(logger.has_value()) << logger.error();
  // The order is part of the contract, as the vectors are compared element by element.
  const std::vector<std::filesystem::path> expected = {dir.path() / "LumoDesktop.log",
                                                       dir.path() / "app.log"};
  EXPECT_EQ((*logger)->files(), expected);
}

TEST(Logger, CreatesFilesForTheOwnerOnly) {
  TempDir dir;
  // With the umask at zero nothing is masked out, so 0600 can only come from the mode the logger
  // itself asks for. The umask belongs to the whole process, so it is restored before the first
  // ASSERT, which could leave the test early.
  const mode_t previous = ::umask(0);
  auto logger = Logger::open(config_for(dir));
  ::umask(previous);
  ASSERT_TRUE(logger.has_value()) << logger.error();
  for (const auto& path : (*logger)->files()) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask 0777 drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
}

TEST(Logger, FailsWhenTheDirectoryIsMissing) {
  TempDir dir;
  auto config = config_for(dir);
  // Opening does not create the folder. The error must name the full path of the product file, the
  // first of the two.
  config.log_dir = dir.path() / "absent";
  auto logger = Logger::open(config);
  ASSERT_FALSE(logger.has_value());
  EXPECT_NE(logger.error().find((dir.path() / "absent" / "LumoDesktop.log").string()),
            std::string::npos)
      << logger.error();
}

TEST(Logger, FailsWhenAFileCannotBeOpened) {
  TempDir dir;
  // A folder cannot be opened for writing, so this makes the second file fail while the first one
  // has nothing in its way. One bad file is enough to refuse the whole logger.
  std::filesystem::create_directory(dir.path() / "app.log");
  auto logger = Logger::open(config_for(dir));
  ASSERT_FALSE(logger.has_value());
  EXPECT_NE(logger.error().find("app.log"), std::string::npos) << logger.error();
}

TEST(Logger, WritesInfoAndAboveOnly) {
  TempDir dir;
  auto logger = Logger::open(config_for(dir));
  ASSERT_TRUE(logger.has_value()) << logger.error();
  // Each message is the level's own name, so the expected text shows which records passed. Trace
  // and Debug must leave no line at all.
  for (const Level level : {Level::Trace, Level::Debug, Level::Info, Level::Warn, Level::Error})
    (*logger)->write(level, "app_lib", std::string(level_name(level)));
  EXPECT_EQ(read_file(dir.path() / "app.log"),
            "[2025-03-04][05:06:07][app_lib][INFO] INFO\n"
            "[2025-03-04][05:06:07][app_lib][WARN] WARN\n"
            "[2025-03-04][05:06:07][app_lib][ERROR] ERROR\n");
}

TEST(Logger, WritesTheSameLineToStandardOutput) {
  TempDir dir;
  auto config = config_for(dir);
  config.console = true;
  auto logger = Logger::open(config);
  ASSERT_TRUE(logger.has_value()) << logger.error();

  const auto captured = dir.path() / "stdout.txt";
  const int sink = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(sink, 0);
  // Text still buffered in stdout would otherwise be flushed later, possibly into the capture
  // file, and spoil the exact comparison.
  std::fflush(stdout);
  // The duplicate keeps the real standard output reachable while descriptor 1 points at the file.
  // No flush follows the write before the switch back, so the logger must have pushed its line out
  // by the time write returns.
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(sink, STDOUT_FILENO);
  (*logger)->write(Level::Warn, "app_lib::native::call_core", "[NativeCallCore] unavailable");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(sink);

  const std::string line =
      "[2025-03-04][05:06:07][app_lib::native::call_core][WARN] [NativeCallCore] unavailable\n";
  EXPECT_EQ(read_file(captured), line);
  EXPECT_EQ(read_file(dir.path() / "app.log"), line);
}

// Eight threads write 300 lines each through one logger, so each file must end up with 2400 whole
// lines. Their order is left open, which is why sets are compared.
TEST(Logger, LinesOfConcurrentThreadsStayWhole) {
  TempDir dir;
  auto logger = Logger::open(config_for(dir));
  ASSERT_TRUE(logger.has_value()) << logger.error();

  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  // Holds lines without their newline, because getline strips it when the files are read back.
  std::set<std::string> expected;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Long, distinct bodies make a torn or mixed line visible.
    const std::string body(200 + t * 37, static_cast<char>('a' + t));
    for (int i = 0; i < kLines; ++i)
      expected.insert(fmt::format("[2025-03-04][05:06:07][thread-{}][INFO] {} {}", t, i, body));
    // The thread number and body are copied, since both belong to a loop pass that may be over
    // before the thread runs. The logger is captured by reference, which holds because all threads
    // are joined before the test ends.
    threads.emplace_back([&, t, body] {
      const std::string target = fmt::format("thread-{}", t);
      for (int i = 0; i < kLines; ++i)
        (*logger)->write(Level::Info, target, fmt::format("{} {}", i, body));
    });
  }
  for (auto& thread : threads)
    thread.join();

  for (const char* file : {"app.log", "LumoDesktop.log"}) {
    std::istringstream content(read_file(dir.path() / file));
    std::set<std::string> seen;
    // The set hides repeats, so the lines are counted as well: a line written twice raises the
    // count to 2401 while the set still matches.
    std::size_t count = 0;
    for (std::string line; std::getline(content, line); ++count) {
      EXPECT_TRUE(expected.count(line)) << file << ": " << line.substr(0, 80);
      seen.insert(line);
    }
    EXPECT_EQ(count, expected.size()) << file;
    EXPECT_EQ(seen, expected) << file;
  }
}

// The installed logger is shared by all tests in the process. Removing it afterwards keeps one
// test's logger, and its deleted folder, from receiving the records of the next.
class GlobalLoggerTest : public testing::Test {
 protected:
  void TearDown() override { install(nullptr); }
};

TEST_F(GlobalLoggerTest, DropsRecordsBeforeSetup) {
  install(nullptr);
  EXPECT_FALSE(enabled(Level::Error));
  info("app_lib", "lost {}", 1);  // must not crash, nothing to write to
}

// Covers the path from setup_logger through the formatting helpers to both files. Debug and trace
// calls are made but must not show up, so the expected text has three lines.
TEST_F(GlobalLoggerTest, HelpersFormatAndFilter) {
  TempDir dir;
  ASSERT_TRUE(setup_logger(config_for(dir)).has_value());
  info("app_lib", "应用启动，版本: {}", "5.1.16");
  warn("app_lib::native::window", "[window-min-size] phase={} result={}", "setup", "failed");
  error("app_lib", "[window-close] result=failed error={}", "gone");
  debug("app_lib", "not written {}", 1);
  trace("app_lib", "not written either");
  const std::string expected =
      "[2025-03-04][05:06:07][app_lib][INFO] 应用启动，版本: 5.1.16\n"
      "[2025-03-04][05:06:07][app_lib::native::window][WARN] [window-min-size] phase=setup "
      "result=failed\n"
      "[2025-03-04][05:06:07][app_lib][ERROR] [window-close] result=failed error=gone\n";
  EXPECT_EQ(read_file(dir.path() / "app.log"), expected);
  EXPECT_EQ(read_file(dir.path() / "LumoDesktop.log"), expected);
}

// An error from setup must leave no half-ready logger behind; that even Error is disabled shows
// nothing was installed.
TEST_F(GlobalLoggerTest, FailedSetupInstallsNothing) {
  TempDir dir;
  auto config = config_for(dir);
  config.log_dir = dir.path() / "absent";
  EXPECT_FALSE(setup_logger(config).has_value());
  EXPECT_FALSE(enabled(Level::Error));
}

TEST(CreateLogDir, CreatesMissingFoldersForTheOwnerOnly) {
  TempDir dir;
  const auto logs = dir.path() / "state" / "com.example.app" / "logs";
  // As the umask masks nothing here, each new folder must be given 0700 explicitly. The parents
  // are checked along with the last folder, because a recursive create could restrict only the
  // final one.
  const mode_t previous = ::umask(0);
  auto created = create_log_dir(logs);
  ::umask(previous);
  ASSERT_TRUE(created.has_value()) << created.error();
  for (const auto& folder :
       {dir.path() / "state", dir.path() / "state" / "com.example.app", logs}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  // A second run finds everything in place.
  EXPECT_TRUE(create_log_dir(logs).has_value());
}

TEST(CreateLogDir, LeavesExistingFoldersAlone) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  // The parent was set to 0755 first because mkdtemp creates it with 0700; without that change a
  // stray tightening to 0700 could not be noticed.
  ASSERT_TRUE(create_log_dir(dir.path() / "logs").has_value());
  struct stat info {};
  ASSERT_EQ(::stat(dir.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
}

// The file blocks the path in two positions: as the last component, where it must not pass for an
// existing folder, and as a parent of a further one.
TEST(CreateLogDir, FailsWhenAFileIsInTheWay) {
  TempDir dir;
  write_file(dir.path() / "logs", "not a folder");
  EXPECT_FALSE(create_log_dir(dir.path() / "logs").has_value());
  EXPECT_FALSE(create_log_dir(dir.path() / "logs" / "inner").has_value());
}

}  // namespace
}  // namespace lumo::logging
