// A damaged account file: its set-up fails at the first connection with the engine's reason,
// logged as an error, and is remembered; the rebuild keeps the broken file (and the files beside
// it) under a time-stamped name and makes a fresh, working file current.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/db_connection.h"
#include "db_test_support.h"
#include "logging/logging.h"

namespace lumo::db {
namespace {

using namespace std::chrono_literals;
using testing::error_text;
using testing::Json;
using testing::RawDb;
using testing::read_file;
using testing::TempDir;

// The stream is a temporary, so it is flushed and closed when the statement ends and the next
// reader sees all the bytes.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A real database of a few hundred pages, written in the rollback-journal mode.
void write_database(const std::filesystem::path& path) {
  // The recursion stops at 2000 rows, each with 100 characters in `b`, so about 200,000 bytes of
  // text. That leaves plenty to lose when the file is cut to a third.
  RawDb(path).exec(
      "CREATE TABLE t (a, b);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
      "INSERT INTO t SELECT i, printf('%.100c', 'x') FROM n;");
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// One way to damage a file and the engine's message it must lead to. `name` becomes the test's
// suffix, so it has to be a valid identifier part, and `reason` is compared as part of the whole
// error text.
struct DamageCase {
  const char* name;
  // Turns the good file at the path into a damaged one.
  void (*damage)(const std::filesystem::path&);
  const char* reason;
};

const DamageCase kDamages[] = {
    {"NoDatabaseAtAll",
     [](const std::filesystem::path& file) { write_file(file, std::string(8192, 'x')); },
     "file is not a database"},
    {"HeaderWipedOut",
     [](const std::filesystem::path& file) {
       write_database(file);
       // Opening for both reading and writing keeps the existing content; an output-only stream
       // would empty the file first.
       std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
       // The first 16 bytes hold SQLite's format mark. Without it the engine does not take the
       // file for a database, although the rest is intact.
       out.write(std::string(16, '\0').data(), 16);
     },
     "file is not a database"},
    {"FirstPageOverwritten",
     [](const std::filesystem::path& file) {
       write_database(file);
       std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
       // The database header takes bytes 0 to 99, so it stays valid and the damage starts at the
       // first page's tree data. That is why this case reports a malformed image and not a foreign
       // file.
       out.seekp(100);
       out.write(std::string(3000, '\x5a').data(), 3000);
     },
     "database disk image is malformed"},
    {"Truncated",
     [](const std::filesystem::path& file) {
       write_database(file);
       // The header still describes the full size, so the engine finds pages missing.
       std::filesystem::resize_file(file, std::filesystem::file_size(file) / 3);
     },
     "database disk image is malformed"},
};

// Runs each damage case with a data folder and a log file of its own. The log is part of what is
// checked, so the logger is set up before any database is opened.
class DbDamagedFileTest : public ::testing::TestWithParam<DamageCase> {
 protected:
  void SetUp() override {
    app.database().set_data_dir_resolver(
        [this]() -> Result<std::filesystem::path> { return data_dir; });
    ASSERT_TRUE(logging::create_log_dir(dir.path() / "logs").has_value());
    ASSERT_TRUE(
        logging::setup_logger({dir.path() / "logs", "LumoDesktop", logging::Level::Info, false, {}})
            .has_value());
    std::filesystem::create_directories(data_dir);
  }
  // The resolver captures `this`, so it is cleared before the fixture goes away; the logger is
  // taken out for the same reason, as its folder belongs to the fixture.
  void TearDown() override {
    logging::install(nullptr);
    app.database().set_data_dir_resolver(nullptr);
  }

  [[nodiscard]] std::string log() const { return read_file(dir.path() / "logs" / "app.log"); }

  testing::TestApp app;
  // Must stay above `data_dir` and `file`: members are initialised in order of declaration, and
  // both paths derive from it.
  TempDir dir;
  std::filesystem::path data_dir = dir.path() / "data";
  std::filesystem::path file = data_dir / "lumo-acc.db";
};

TEST_P(DbDamagedFileTest, FailsAtTheFirstConnectionAndIsRebuiltWithTheBrokenFileKept) {
  // Opens a good account first, so that there is a current file for the failed set-up to leave in
  // place.
  ASSERT_TRUE(app.call("db_init", {{"accountId", "before"}}).has_value());
  GetParam().damage(file);
  // Taken after the damage and before the set-up, so the later comparison shows that neither the
  // failed open nor the rebuild changed the broken bytes.
  const std::string broken = read_file(file);

  const auto failed = app.call("db_init", {{"accountId", "acc"}});
  ASSERT_FALSE(failed.has_value());
  const std::string text = error_text(failed);
  EXPECT_EQ(text, std::string("创建数据库连接池失败: ") + GetParam().reason + ". 数据库路径: \"" +
                      file.string() + "\"");
  // One attempt, not a retry every 100 ms until the 30-second time-out.
  EXPECT_EQ(count_of(log(), "数据库连接失败: "), 1u) << log();
  EXPECT_NE(log().find(std::string("[app_lib::db::connection][ERROR] 数据库连接失败: ") +
                       GetParam().reason),
            std::string::npos);
  EXPECT_NE(log().find("[app_lib::db::connection][ERROR] 数据库初始化失败: " + text),
            std::string::npos);
  // The failed switch left the earlier account current, while the damaged file is remembered
  // separately for db_rebuild.
  EXPECT_EQ(app.database().active_path(), data_dir / "lumo-before.db");
  EXPECT_EQ(*app.call("db_damaged_file", Json::object()), (Json{{"fileName", "lumo-acc.db"}}));

  // What a run that died on the file left beside it.
  write_file(data_dir / "lumo-acc.db-wal", "log bytes");
  write_file(data_dir / "lumo-acc.db-shm", "index bytes");
  const auto rebuilt = app.call("db_rebuild", Json::object());
  ASSERT_TRUE(rebuilt.has_value()) << error_text(rebuilt);
  EXPECT_EQ((*rebuilt)["fileName"], "lumo-acc.db");
  // The name carries the current time, so the test checks its prefix here and uses the returned
  // name to find the files.
  const std::string aside = (*rebuilt)["setAsideName"].get<std::string>();
  EXPECT_TRUE(aside.starts_with("lumo-acc.db.damaged-")) << aside;
  EXPECT_EQ(read_file(data_dir / aside), broken);
  // The side files take the suffix after the whole new name, as in "<aside>-wal", so they still
  // belong to the kept database. Left under the old name, they would lie beside the fresh file.
  EXPECT_EQ(read_file(data_dir / (aside + "-wal")), "log bytes");
  EXPECT_EQ(read_file(data_dir / (aside + "-shm")), "index bytes");

  EXPECT_EQ(app.database().active_path(), file);
  // A successful rebuild clears the remembered damage, so the page is not offered a second one.
  EXPECT_EQ(*app.call("db_damaged_file", Json::object()), Json(nullptr));
  ASSERT_TRUE(
      app.call("db_execute", {{"sql", "INSERT INTO user_config (key, value) VALUES ('k', 'v')"},
                              {"params", Json::array()}})
          .has_value());
  // A separate connection reads the row back from disk, which shows that the command wrote to the
  // rebuilt file.
  RawDb fresh(file);
  EXPECT_EQ(fresh.scalar("SELECT value FROM user_config WHERE key = 'k'"), "v");
  EXPECT_EQ(fresh.scalar("PRAGMA integrity_check"), "ok");
  EXPECT_NE(log().find("[app_lib::db::connection][WARN] [db-rebuild] phase=set_aside file=\"" +
                       file.string() + "\" to=\"" + (data_dir / aside).string() + "\""),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, DbDamagedFileTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// Needs no logger, since these tests check results and file names but not log lines.
class DbRebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.database().set_data_dir_resolver(
        [this]() -> Result<std::filesystem::path> { return data_dir; });
    std::filesystem::create_directories(data_dir);
  }
  void TearDown() override { app.database().set_data_dir_resolver(nullptr); }

  testing::TestApp app;
  TempDir dir;
  std::filesystem::path data_dir = dir.path() / "data";
};

// db_rebuild must refuse when no damage is remembered: it fails with its own text and the healthy
// file stays both current and in place.
TEST_F(DbRebuildTest, WithNothingDamagedNothingChanges) {
  ASSERT_TRUE(app.call("db_init", {{"accountId", "fine"}}).has_value());
  EXPECT_EQ(*app.call("db_damaged_file", Json::object()), Json(nullptr));
  EXPECT_EQ(error_text(app.call("db_rebuild", Json::object())), "没有需要重建的数据库文件。");
  EXPECT_EQ(app.database().active_path(), data_dir / "lumo-fine.db");
  EXPECT_TRUE(std::filesystem::exists(data_dir / "lumo-fine.db"));
}

// The default file too, and a second damage within the same second gets a name of its own.
TEST_F(DbRebuildTest, TheSetAsideNameIsTheTimeAndANumberWhenTaken) {
  // A fixed time makes the names predictable: 18:01:02 appears as T180102Z. Both rounds pass the
  // same value, so the second finds the first name taken and gets "-2".
  const auto at = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 18h + 1min + 2s;
  const auto file = data_dir / "lumo.db";
  for (const char* expected :
       {"lumo.db.damaged-20261217T180102Z", "lumo.db.damaged-20261217T180102Z-2"}) {
    write_file(file, std::string(4096, 'y'));
    // No account id selects "lumo.db", the default file.
    ASSERT_FALSE(app.database().init_with_account(std::nullopt).has_value());
    ASSERT_TRUE(app.database().damaged_file().has_value());
    EXPECT_EQ(app.database().damaged_file()->path, file);
    auto rebuilt = app.database().rebuild_damaged_file(at);
    ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
    EXPECT_EQ(rebuilt->set_aside, data_dir / expected);
    EXPECT_EQ(read_file(data_dir / expected), std::string(4096, 'y'));
    EXPECT_EQ(app.database().active_path(), file);
    // The next round damages the current file: another account is opened first.
    ASSERT_TRUE(app.database().init_with_account("other").has_value());
  }
}

// A set-up that fails for another reason offers no rebuild.
TEST_F(DbRebuildTest, AFailureOtherThanDamageIsNotOfferedForRebuild) {
  // The file is a sound database whose old table lacks a column that the migration needs.
  // Rebuilding would set aside readable data, so this failure must not be remembered as damage.
  RawDb(data_dir / "lumo-old.db")
      .exec("CREATE TABLE team_messages (id TEXT); INSERT INTO team_messages VALUES ('m');");
  EXPECT_FALSE(app.call("db_init", {{"accountId", "old"}}).has_value());
  EXPECT_EQ(*app.call("db_damaged_file", Json::object()), Json(nullptr));
}

}  // namespace
}  // namespace lumo::db
