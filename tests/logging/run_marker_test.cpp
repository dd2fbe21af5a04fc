/*
 * Follows the marker file app.running through the life of a program run. Starting reads any marker
 * left behind, then writes one with the new process id and start time; ending removes it. A marker
 * found at the next start therefore means the earlier run never ended properly. The last tests
 * check the text format alone, including damaged text.
 */
#include "logging/run_marker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "test_support.h"

namespace lumo::logging {
namespace {

using namespace std::chrono;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The process ids and times are passed in, so the marker's text can be compared exactly.
const system_clock::time_point kStart =
    sys_days(year(2025) / 3 / 4) + hours(5) + minutes(6) + seconds(7);

TEST(RunMarker, AFirstStartFindsNoEarlierRunAndLeavesItsOwnMarker) {
  TempDir dir;
  auto marker = RunMarker::start(dir.path(), kStart, 4242);
  ASSERT_TRUE(marker.has_value()) << marker.error();
  EXPECT_FALSE(marker->previous().has_value());
  EXPECT_EQ(read_file(dir.path() / "app.running"), "pid=4242 started=2025-03-04 05:06:07\n");
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "app.running").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(RunMarker, AStartAfterARunThatDiedReportsThatRun) {
  TempDir dir;
  ASSERT_TRUE(RunMarker::start(dir.path(), kStart, 4242).has_value());
  // the run dies: nothing removes its marker
  auto next = RunMarker::start(dir.path(), kStart + hours(1), 5151);
  ASSERT_TRUE(next.has_value()) << next.error();
  // The earlier record must be read before the new marker replaces it in the same file: previous()
  // still holds 4242 while the file already names 5151, one hour later.
  EXPECT_EQ(next->previous(), (RunRecord{4242, "2025-03-04 05:06:07"}));
  EXPECT_EQ(read_file(dir.path() / "app.running"), "pid=5151 started=2025-03-04 06:06:07\n");
}

TEST(RunMarker, AStartAfterACleanEndReportsNothing) {
  TempDir dir;
  auto first = RunMarker::start(dir.path(), kStart, 4242);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->end().has_value());
  // Absence of the file is the whole signal of a clean end, so end() must delete it rather than
  // empty it.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "app.running"));
  // ending twice is no failure
  EXPECT_TRUE(first->end().has_value());
  auto next = RunMarker::start(dir.path(), kStart, 5151);
  ASSERT_TRUE(next.has_value());
  EXPECT_FALSE(next->previous().has_value());
}

TEST(RunMarker, FailsWhenTheMarkerCannotBeWritten) {
  TempDir dir;
  auto marker = RunMarker::start(dir.path() / "absent", kStart, 4242);
  ASSERT_FALSE(marker.has_value());
  EXPECT_NE(marker.error().find("app.running"), std::string::npos) << marker.error();
}

struct RecordCase {
  const char* name;
  const char* text;
  RunRecord record;
};

class RunRecordTest : public testing::TestWithParam<RecordCase> {};

// A damaged marker still says the run did not end; what it cannot tell stays unknown.
TEST_P(RunRecordTest, ReadsWhatTheMarkerSays) {
  EXPECT_EQ(parse_run_record(GetParam().text), GetParam().record);
}

// Each field is read on its own. "pid=17 sta" keeps 17 and leaves the time empty, while "pid=x"
// gives 0 and still keeps the time.
INSTANTIATE_TEST_SUITE_P(Texts, RunRecordTest,
                         testing::Values(RecordCase{"Whole",
                                                    "pid=17 started=2025-03-04 05:06:07\n",
                                                    {17, "2025-03-04 05:06:07"}},
                                         RecordCase{"Empty", "", {0, ""}},
                                         RecordCase{"CutShort", "pid=17 sta", {17, ""}},
                                         RecordCase{"NotANumber",
                                                    "pid=x started=2025-03-04 05:06:07\n",
                                                    {0, "2025-03-04 05:06:07"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Guards the writer and the parser against drifting apart.
TEST(RunRecord, RoundTrips) {
  const RunRecord record{99, "2025-12-31 23:59:59"};
  EXPECT_EQ(parse_run_record(format_run_record(record)), record);
}

}  // namespace
}  // namespace lumo::logging
