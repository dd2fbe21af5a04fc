/*
 * Checks how the widget's hidden flag is parsed from text, read from and written to a file, and
 * changed on request. The parse tests need no disk, the file tests use a temporary directory, and
 * the last tests reach the file through the config directory of a `FakeApp`. Reading is lenient
 * and falls back to false, while a failed write comes back as an error text.
 */
#include "native/window/widget_preference.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "fake_app_port.h"
#include "log_capture.h"

namespace lumo::native::window {
namespace {

using testing::FakeApp;
using testing::TempDir;

// Binary mode keeps the bytes exact for the comparisons. A file that cannot be opened gives an
// empty string, because the stream iterator is at its end from the start.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed before the function returns and the code
// under test sees the whole text.
void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(WidgetPreferenceParse, LenientReading) {
  // Just a JSON `true` under the key of a top-level object counts. The string "true", the number
  // 1, an enclosing array and broken text read as false instead of failing.
  const std::pair<std::string, bool> rows[] = {
      {R"({"manuallyHidden":true})", true},
      {R"({"manuallyHidden":false})", false},
      {R"({"manuallyHidden":"true"})", false},
      {R"({"manuallyHidden":1})", false},
      {R"([{"manuallyHidden":true}])", false},
      {R"({"other":true})", false},
      {"{not json", false},
      {"", false},
      {"true", false},
      {" { \"manuallyHidden\" : true , \"x\": 1 }\n", true},
  };
  for (const auto& [text, expected] : rows) {
    EXPECT_EQ(parse_widget_manually_hidden(text), expected) << text;
  }
}

TEST(WidgetPreferenceFile, MissingFileAndDirectoryReadFalse) {
  TempDir dir;
  EXPECT_FALSE(read_widget_manually_hidden(dir.path() / "absent" / "widget-state.json"));
  // A directory where the file should be is unreadable as text.
  std::filesystem::create_directories(dir.path() / "widget-state.json");
  EXPECT_FALSE(read_widget_manually_hidden(dir.path() / "widget-state.json"));
}

TEST(WidgetPreferenceFile, WritesCompactObjectAndCreatesDirectories) {
  TempDir dir;
  const auto path = dir.path() / "a" / "b" / "widget-state.json";
  ASSERT_TRUE(write_widget_state(path, true));
  // The comparison is exact, so added spaces or a final newline would fail it.
  EXPECT_EQ(read_file(path), R"({"manuallyHidden":true})");
  // The second write has to replace a file that already exists.
  ASSERT_TRUE(write_widget_state(path, false));
  EXPECT_EQ(read_file(path), R"({"manuallyHidden":false})");
  // Only the file itself is left behind: the temporary file was renamed into place.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(WidgetPreferenceFile, WriteFailureGivesTheSystemText) {
  TempDir dir;
  // A regular file stands where the parent directory should be. This makes the write fail whatever
  // the user's permissions are, even for root.
  write_file(dir.path() / "file", "x");
  auto written = write_widget_state(dir.path() / "file" / "widget-state.json", true);
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
}

TEST(ApplyWidgetManualPreference, ReplacesForeignContentOnlyOnChange) {
  struct Row {
    std::string before;  // empty: no file
    WidgetManualPreference change;
    // Whether the widget counts as hidden after the change, not whether a write took place.
    bool result;
    std::string after;  // empty: no file
  };
  using enum WidgetManualPreference;
  // The file is rewritten only if the value read from it differs from the request. The string
  // "true" reads as false, so `Visible` leaves that file as it is, while `Hidden` replaces it and
  // drops `x`. With a real `true`, `Hidden` keeps `x` and `Visible` drops it.
  const Row rows[] = {
      {"", Keep, false, ""},
      {"", Visible, false, ""},
      {"", Hidden, true, R"({"manuallyHidden":true})"},
      {"{broken", Hidden, true, R"({"manuallyHidden":true})"},
      {R"([1,2])", Hidden, true, R"({"manuallyHidden":true})"},
      {R"({"manuallyHidden":"true","x":1})", Hidden, true, R"({"manuallyHidden":true})"},
      {R"({"manuallyHidden":"true","x":1})", Visible, false, R"({"manuallyHidden":"true","x":1})"},
      {R"({"manuallyHidden":true,"x":1})", Hidden, true, R"({"manuallyHidden":true,"x":1})"},
      {R"({"manuallyHidden":true,"x":1})", Keep, true, R"({"manuallyHidden":true,"x":1})"},
      {R"({"manuallyHidden":true,"x":1})", Visible, false, R"({"manuallyHidden":false})"},
  };
  for (const Row& row : rows) {
    // A new directory for each row keeps a file written by one row from being read by the next.
    TempDir dir;
    FakeApp app(dir.path() / "config");
    const auto path = dir.path() / "config" / "widget-state.json";
    if (!row.before.empty())
      write_file(path, row.before);
    auto applied = apply_widget_manual_preference(app, row.change);
    // This checks that the call succeeded; the flag itself is the value inside, compared on the
    // next line.
    ASSERT_TRUE(applied) << row.before;
    EXPECT_EQ(*applied, row.result) << row.before;
    if (row.after.empty()) {
      EXPECT_FALSE(std::filesystem::exists(path)) << row.before;
    } else {
      EXPECT_EQ(read_file(path), row.after) << row.before;
    }
  }
}

TEST(ApplyWidgetManualPreference, UnresolvedConfigDirectoryFailsOnlyAWrite) {
  // An empty path stands for a config directory that could not be resolved.
  FakeApp app{std::filesystem::path()};
  EXPECT_FALSE(is_widget_manually_hidden(app));
  // `Keep` and `Visible` succeed because the flag already reads as false and nothing has to be
  // written. `Hidden` is a change, so it is the one that reports the missing directory.
  EXPECT_TRUE(apply_widget_manual_preference(app, WidgetManualPreference::Keep));
  EXPECT_TRUE(apply_widget_manual_preference(app, WidgetManualPreference::Visible));
  auto hidden = apply_widget_manual_preference(app, WidgetManualPreference::Hidden);
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error(), "no config directory");
}

}  // namespace
}  // namespace lumo::native::window
