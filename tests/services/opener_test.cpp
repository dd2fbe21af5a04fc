/*
 * Checks how paths and URIs are turned into the single URI given to a launcher, how the screen
 * recording settings panel is found and started, and how a program is spawned with its arguments
 * untouched. Most tests pass lambdas in place of the launcher, program lookup and spawner,
 * recording calls or returning chosen errors, so no desktop application opens. One test uses the
 * real launcher on a missing file, and the last one starts a real process.
 */
#include "opener/opener.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "temp_dir.h"

namespace lumo::opener {
namespace {

namespace fs = std::filesystem;

struct UriCase {
  std::string path;
  std::string uri;
};

TEST(OpenPath, HandsTheLauncherOneUri) {
  // Relative cases resolve against the directory the test runs in. It is joined to the expected
  // URIs unescaped, so its path must contain nothing that needs percent-encoding.
  const std::string cwd = fs::current_path().string();
  const std::vector<UriCase> cases = {
      {"/tmp/a b/报告.pdf", "file:///tmp/a%20b/%E6%8A%A5%E5%91%8A.pdf"},
      {"/tmp/--help", "file:///tmp/--help"},
      {"/tmp/x;rm -rf ~", "file:///tmp/x%3Brm%20-rf%20~"},
      {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"file:///tmp/x", "file:///tmp/x"},
      {"docs/a.txt", "file://" + cwd + "/docs/a.txt"},
      {"-rf", "file://" + cwd + "/-rf"},
  };
  for (const auto& c : cases) {
    // A list rather than one string, so a second launch for the same path would fail the
    // comparison.
    std::vector<std::string> launched;
    auto opened = open_path(c.path, [&](const std::string& uri) -> Result<void> {
      launched.push_back(uri);
      return {};
    });
    ASSERT_TRUE(opened) << c.path << ": " << opened.error();
    EXPECT_EQ(launched, std::vector<std::string>{c.uri}) << c.path;
  }
}

TEST(OpenPath, FailureTexts) {
  bool called = false;
  auto empty = open_path("", [&](const std::string&) -> Result<void> {
    called = true;
    return {};
  });
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "打开路径失败: 路径为空");
  EXPECT_FALSE(called);

  auto refused = open_path(
      "/tmp/x", [](const std::string&) -> Result<void> { return fail(std::string("boom")); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "打开路径失败: boom");
}

TEST(OpenPath, RealLauncherFailsForAMissingFile) {
  testing::TempDir dir;
  auto opened = open_path((dir.path() / "does-not-exist.txt").string(), launch_default_for_uri);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("打开路径失败: ")) << opened.error();
  // The launcher's own wording varies between systems, so only the prefix and some text after it
  // are required.
  EXPECT_GT(opened.error().size(), std::string("打开路径失败: ").size());
}

TEST(OpenScreenRecordingSettings, StartsThePrivacyPanelWithoutAShell) {
  std::vector<std::vector<std::string>> started;
  auto opened = open_screen_recording_settings(
      [](const std::string& program) -> std::optional<std::string> {
        if (program == "gnome-control-center")
          return "/usr/bin/gnome-control-center";
        return std::nullopt;
      },
      [&](const std::vector<std::string>& argv) -> Result<void> {
        started.push_back(argv);
        return {};
      });
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(started,
            (std::vector<std::vector<std::string>>{{"/usr/bin/gnome-control-center", "privacy"}}));
}

TEST(OpenScreenRecordingSettings, FailsClearlyWithoutAKnownPanel) {
  bool spawned = false;
  auto opened = open_screen_recording_settings(
      [](const std::string&) { return std::optional<std::string>{}; },
      [&](const std::vector<std::string>&) -> Result<void> {
        spawned = true;
        return {};
      });
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("打开路径失败: ")) << opened.error();
  EXPECT_NE(opened.error().find("gnome-control-center"), std::string::npos);
  EXPECT_FALSE(spawned);

  // This lookup finds every program, so the failure comes from the spawner and its text must
  // follow the usual prefix.
  auto broken = open_screen_recording_settings(
      [](const std::string&) { return std::optional<std::string>{"/x"}; },
      [](const std::vector<std::string>&) -> Result<void> {
        return fail(std::string("cannot start"));
      });
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "打开路径失败: cannot start");
}

TEST(SpawnProgram, PassesArgumentsAsTheyAre) {
  testing::TempDir dir;
  // A shell would split this name and run the second part.
  const fs::path odd = dir.path() / "a; touch injected";
  auto touch = find_program("touch");
  ASSERT_TRUE(touch.has_value());
  ASSERT_TRUE(spawn_program({*touch, odd.string()}));
  // The child runs on its own; wait for its file (no time assertion, just the outcome).
  while (!fs::exists(odd))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(fs::exists(dir.path() / "injected"));
  // A shell would have run the second command in its working directory, so that is checked as well
  // as the temporary one.
  EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));
  // A program that cannot be started is reported to the caller through the result, not lost in the
  // child.
  EXPECT_FALSE(spawn_program({(dir.path() / "no-such-program").string()}));
}

}  // namespace
}  // namespace lumo::opener
