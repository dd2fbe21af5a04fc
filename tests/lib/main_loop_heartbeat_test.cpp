// The main loop keeps running while the page's slow commands do their work: ten downloads from a
// slow loopback server and a 10 000-row batch go through the dispatcher, and a GLib timeout
// keeps ticking meanwhile.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "main_loop_load.h"

namespace lumo::testing {
namespace {

namespace fs = std::filesystem;

class TempHome {
 public:
  TempHome() {
    std::string pattern = (fs::temp_directory_path() / "lumo-heartbeat-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr)
      m_path = pattern;
  }
  ~TempHome() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  [[nodiscard]] const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string error_text(const lib::CommandResult& result) {
  return result ? std::string() : result.error().value.dump();
}

TEST(MainLoopHeartbeatTest, KeepsTickingWhileDownloadsAndABatchRun) {
  TempHome home;
  ASSERT_FALSE(home.path().empty());
  // Downloads land in $HOME/Downloads; nothing of the user's own folders is read.
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);

  // Each download takes at least 1.5 s; run on the main thread, one alone would stop the loop
  // that long.
  SlowHttpServer server(15, std::chrono::milliseconds(100));
  ASSERT_TRUE(server.running());
  CommandDriver driver;
  ASSERT_TRUE(driver.ready());
  driver.database().set_data_dir_resolver(
      [dir = home.path()]() -> Result<fs::path> { return dir; });

  std::vector<std::string> failures;
  auto expect_ok = [&failures](std::string what) {
    return [&failures, what](lib::CommandResult result) {
      if (!result)
        failures.push_back(what + ": " + error_text(result));
    };
  };
  driver.call("db_init", {{"accountId", "heartbeat"}}, expect_ok("db_init"));
  driver.call("db_execute",
              {{"sql", "CREATE TABLE t (a INTEGER, b TEXT)"}, {"params", Json::array()}},
              expect_ok("create"));
  ASSERT_TRUE(driver.run_until_answered(std::chrono::seconds(60)));
  ASSERT_EQ(failures, std::vector<std::string>{});

  lib::Json batch = insert_batch(10'000);
  const Heartbeat heartbeat(5);
  constexpr int kDownloads = 10;
  for (int i = 0; i < kDownloads; ++i) {
    driver.call("download_attachment_to_downloads",
                {{"url", server.url("/file/" + std::to_string(i))},
                 {"fileName", "file-" + std::to_string(i) + ".bin"}},
                expect_ok("download " + std::to_string(i)));
  }
  driver.call("db_execute_batch", std::move(batch), expect_ok("batch"));
  // Queued behind the batch on the database's order: it sees every row.
  std::optional<lib::Json> counted;
  driver.call("db_query_one", {{"sql", "SELECT count(*) AS n FROM t"}, {"params", Json::array()}},
              [&counted](lib::CommandResult result) {
                if (result)
                  counted = std::move(*result);
              });
  ASSERT_TRUE(driver.run_until_answered(std::chrono::seconds(120)));

  EXPECT_EQ(failures, std::vector<std::string>{});
  ASSERT_TRUE(counted.has_value());
  EXPECT_EQ(counted->dump(), R"({"n":10000})");
  for (int i = 0; i < kDownloads; ++i) {
    const fs::path file = home.path() / "Downloads" / "LumoDesktop" / "attachments" /
                          ("file-" + std::to_string(i) + ".bin");
    EXPECT_EQ(read_file(file), server.body()) << file;
  }
  // The loop ticked all along: no gap near the length of one download.
  EXPECT_LT(heartbeat.longest_gap(), std::chrono::milliseconds(750));
  EXPECT_GT(heartbeat.ticks(), 50u);
}

}  // namespace
}  // namespace lumo::testing
