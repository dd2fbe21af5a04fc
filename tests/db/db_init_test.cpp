// Opening and switching database files: file names, the process-wide pool, the skip when the
// file is current already, private modes, and failures that keep the previous file current.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "db/db_connection.h"
#include "db/db_schema.h"
#include "db_test_support.h"
#include "logging/logging.h"

namespace lumo::db {
namespace {

using testing::error_text;
using testing::Json;
using testing::RawDb;
using testing::TempDir;

// Returns the permission bits without the file type. A path that cannot be read gives 0, which
// differs from the 0600 and 0700 the tests expect, so a missing file fails the check.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return 0;
  return info.st_mode & 0777;
}

using testing::read_file;

// Gives each test an application and a temporary folder. The data folder lies two levels down and
// is not created here, so opening a database has to make both levels.
class DbInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.database().set_data_dir_resolver(
        [this]() -> Result<std::filesystem::path> { return data_dir; });
  }
  void TearDown() override { app.database().set_data_dir_resolver(nullptr); }

  // Opens an account and returns the command's answer. A failure is recorded without ending the
  // test, since ASSERT macros cannot be used in a function that returns a value; the "failed"
  // string then keeps a comparison with null from passing.
  Json init(const Json& payload) {
    auto result = app.call("db_init", payload);
    EXPECT_TRUE(result.has_value()) << error_text(result);
    return result.has_value() ? *result : Json("failed");
  }

  testing::TestApp app;
  TempDir dir;
  std::filesystem::path data_dir = dir.path() / "data" / "com.lumo.desktop";
};

// `payload` is JSON text as the page would send it, and `file` is the name expected in the data
// folder.
struct InitFileCase {
  const char* name;
  const char* payload;
  const char* file;
};

// DbInitTest already derives from ::testing::Test, so the parameter interface alone is added;
// TestWithParam would bring in a second Test base.
class DbInitFileTest : public DbInitTest, public ::testing::WithParamInterface<InitFileCase> {};

TEST_P(DbInitFileTest, OpensTheAccountsFile) {
  EXPECT_EQ(init(Json::parse(GetParam().payload)), Json(nullptr));
  const auto file = data_dir / GetParam().file;
  EXPECT_EQ(app.database().active_path(), file);
  ASSERT_TRUE(std::filesystem::exists(file));
  RawDb raw(file);
  // Counts the tables while leaving out SQLite's internal ones. Adding or dropping a table in the
  // schema changes the expected 40.
  EXPECT_EQ(
      raw.scalar(
          "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
      "40");
}

// Through the command, a missing, null, empty or blank id means the default file. In "Ab c/é" the
// space, the slash and the é each become one underscore, giving "Ab_c__": é takes two bytes in
// UTF-8 but is replaced once. Surrounding spaces are trimmed, not replaced, as " acc " shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbInitFileTest,
    ::testing::Values(InitFileCase{"Missing", "{}", "lumo.db"},
                      InitFileCase{"Null", R"({"accountId":null})", "lumo.db"},
                      InitFileCase{"Empty", R"({"accountId":""})", "lumo.db"},
                      InitFileCase{"Blank", R"({"accountId":"  "})", "lumo.db"},
                      InitFileCase{"Plain", R"({"accountId":"user-01_x"})", "lumo-user-01_x.db"},
                      InitFileCase{"Replaced", R"({"accountId":"Ab c/\u00e9"})", "lumo-Ab_c__.db"},
                      InitFileCase{"Padded", R"({"accountId":" acc "})", "lumo-acc.db"}),
    [](const auto& info) { return std::string(info.param.name); });

// Differs from the command, where a blank id means no account and opens "lumo.db". Called directly
// with a blank string, init_with_account falls back to the id "default".
TEST_F(DbInitTest, ABlankIdGivenDirectlyUsesTheDefaultAccountFile) {
  ASSERT_TRUE(app.database().init_with_account(" \t").has_value());
  EXPECT_EQ(app.database().active_path(), data_dir / "lumo-default.db");
}

TEST_F(DbInitTest, SwitchingAccountsSwitchesFiles) {
  init({{"accountId", "alice"}});
  ASSERT_TRUE(app.call("db_execute", {{"sql", "INSERT INTO user_config (key, value) VALUES (?, ?)"},
                                      {"params", {"who", "alice"}}}));
  init({{"accountId", "bob"}});
  // Bob's empty table shows that the query runs on the new file and not on a connection left from
  // Alice's.
  EXPECT_EQ(
      app.call("db_query", {{"sql", "SELECT value FROM user_config"}, {"params", Json::array()}}),
      Json::array());
  init({{"accountId", "alice"}});
  EXPECT_EQ(
      app.call("db_query", {{"sql", "SELECT value FROM user_config"}, {"params", Json::array()}}),
      Json::parse(R"([{"value":"alice"}])"));
  init({});
  EXPECT_EQ(app.database().active_path(), data_dir / "lumo.db");
  // Reads both files past the application's pool, so the rows are checked where they were stored.
  EXPECT_EQ(RawDb(data_dir / "lumo-alice.db").scalar("SELECT value FROM user_config"), "alice");
  EXPECT_EQ(RawDb(data_dir / "lumo-bob.db").scalar("SELECT COUNT(*) FROM user_config"), "0");
}

TEST_F(DbInitTest, TheSameIdAgainKeepsThePoolAndLogsTheSkip) {
  ASSERT_TRUE(logging::create_log_dir(dir.path() / "logs").has_value());
  ASSERT_TRUE(
      logging::setup_logger({dir.path() / "logs", "LumoDesktop", logging::Level::Info, false, {}})
          .has_value());
  init({{"accountId", "same"}});
  std::set<std::uint64_t> before;
  {
    // Holding all ten at once makes the ids distinct, because no connection can return to the pool
    // and be handed out again. The inner scope gives them back before the next set-up.
    std::vector<PooledConnection> all;
    for (int i = 0; i < 10; ++i)
      all.push_back(std::move(*app.database().get_connection()));
    for (const auto& connection : all)
      before.insert(connection.id());
  }
  init({{"accountId", " same"}});  // trims to the same file
  std::set<std::uint64_t> after;
  {
    std::vector<PooledConnection> all;
    for (int i = 0; i < 10; ++i)
      all.push_back(std::move(*app.database().get_connection()));
    for (const auto& connection : all)
      after.insert(connection.id());
  }
  // This fixture's TearDown does not remove the logger, so the test has to do it.
  logging::install(nullptr);
  // Equal id sets show that the second call kept the open connections and did not build a new
  // pool.
  EXPECT_EQ(before, after);
  const std::string log = read_file(dir.path() / "logs" / "app.log");
  const std::string path = "\"" + (data_dir / "lumo-same.db").string() + "\"";
  EXPECT_NE(log.find("[app_lib::db::connection][INFO] 数据库目录: \"" + data_dir.string() + "\""),
            std::string::npos);
  EXPECT_NE(log.find("[app_lib::db::connection][INFO] 正在初始化数据库: " + path),
            std::string::npos);
  EXPECT_NE(log.find("[app_lib::db::connection][INFO] 正在应用数据库迁移..."), std::string::npos);
  EXPECT_NE(log.find("[app_lib::db::connection][INFO] 正在初始化数据库表结构..."),
            std::string::npos);
  EXPECT_NE(log.find("[app_lib::db::connection][INFO] 正在校验数据库表结构..."), std::string::npos);
  EXPECT_NE(log.find("[app_lib::db::connection][INFO] ✓ 数据库初始化成功: " + path),
            std::string::npos);
  EXPECT_NE(
      log.find("[app_lib::db::connection][INFO] 数据库连接池已初始化且路徑一致，跳过重复初始化: " +
               path),
      std::string::npos);
  // First and last position agree when the text occurs once. Both would also agree if it were
  // absent, but the earlier check for the same line rules that out.
  EXPECT_EQ(log.find("正在初始化数据库: " + path), log.rfind("正在初始化数据库: " + path))
      << "opened twice";
}

TEST_F(DbInitTest, DataDirAndFileArePrivate) {
  init({{"accountId", "private"}});
  EXPECT_EQ(mode_of(data_dir), 0700u);
  // The parent folder is created along the way and must be as private as the data folder itself.
  EXPECT_EQ(mode_of(data_dir.parent_path()), 0700u);
  EXPECT_EQ(mode_of(data_dir / "lumo-private.db"), 0600u);
}

TEST_F(DbInitTest, AnExistingFileIsMadePrivate) {
  std::filesystem::create_directories(data_dir);
  // The braces end the direct connection before the mode is changed and the application opens the
  // file.
  const auto file = data_dir / "lumo-open.db";
  { RawDb(file).exec("CREATE TABLE kept (x); INSERT INTO kept VALUES (1);"); }
  // Sets the wider mode explicitly, so the test does not depend on the umask it runs under.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  init({{"accountId", "open"}});
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(RawDb(file).scalar("SELECT x FROM kept"), "1");
}

// Breaks the set-up at three successive stages: finding the data folder, creating it, and
// migrating the file. Each has its own message, and after all three the first account must still
// be current and writable.
TEST_F(DbInitTest, FailuresKeepThePreviousFileCurrent) {
  init({{"accountId", "before"}});
  const auto current = data_dir / "lumo-before.db";

  app.database().set_data_dir_resolver(
      []() -> Result<std::filesystem::path> { return fail(std::string("no home")); });
  EXPECT_EQ(error_text(app.call("db_init", {{"accountId", "x"}})),
            "无法获取应用数据目录: no home. 请检查用户权限和系统配置。");

  // A plain file stands where a folder is needed, so creating "sub" below it fails with "Not a
  // directory".
  const auto blocked = dir.path() / "plain-file";
  std::ofstream(blocked) << "x";
  // Captures the local `blocked` by reference, so this resolver must not outlive the test; it is
  // replaced before the next stage.
  app.database().set_data_dir_resolver(
      [&]() -> Result<std::filesystem::path> { return blocked / "sub"; });
  EXPECT_EQ(error_text(app.call("db_init", {{"accountId", "x"}})),
            "无法创建应用数据目录 \"" + (blocked / "sub").string() +
                "\": Not a directory. 可能原因：权限不足、磁盘空间不足或被杀毒软件拦截。");

  // A file whose migration cannot finish: an old team_messages table lacking the columns of its
  // index.
  app.database().set_data_dir_resolver(
      [this]() -> Result<std::filesystem::path> { return data_dir; });
  {
    RawDb(data_dir / "lumo-broken.db")
        .exec("CREATE TABLE team_messages (id TEXT); INSERT INTO team_messages VALUES ('m');");
  }
  const auto broken = app.call("db_init", {{"accountId", "broken"}});
  EXPECT_EQ(
      error_text(broken),
      "应用数据库迁移失败: no such column: conversation_id. 可能需要删除旧数据库文件重新初始化。");

  EXPECT_EQ(app.database().active_path(), current);
  // An open path alone would not show that the old pool still works, so a row is written through
  // it and read back directly.
  EXPECT_TRUE(
      app.call("db_execute", {{"sql", "INSERT INTO user_config (key, value) VALUES ('k', 'v')"},
                              {"params", Json::array()}}));
  EXPECT_EQ(RawDb(current).scalar("SELECT value FROM user_config"), "v");
}

// A set-up run that finishes marks the file with the schema's version; a marked file skips the
// migration chain on the next open but still gets the two backfills, and a file marked with
// any other version runs the whole chain again.
TEST_F(DbInitTest, TheSchemaVersionDecidesWhetherTheChainRuns) {
  const auto file = data_dir / "lumo-versioned.db";
  // Goes through another account, because opening the current file again is skipped and would run
  // neither the chain nor the backfills.
  const auto reopen = [&] {
    init({{"accountId", "elsewhere"}});
    init({{"accountId", "versioned"}});
  };
  init({{"accountId", "versioned"}});
  const std::string current = std::to_string(schema_version());
  // SQLite gives a new file user_version 0, so a schema version of 0 could not be told from an
  // unmarked file.
  EXPECT_NE(current, "0");
  EXPECT_EQ(RawDb(file).scalar("PRAGMA user_version"), current);

  // The chain would drop `memos`; the backfill gives a task without a business id its own id.
  RawDb(file).exec(
      "CREATE TABLE memos (id TEXT);"
      "INSERT INTO tasks (id, task_number, task_name, task_room_id, created_at, "
      "last_update_time, business_id) "
      "VALUES ('t1', 1, 'x', 'r', 0, 0, '');");
  reopen();
  RawDb db(file);
  // `memos` is still there, so the chain was skipped, while the filled business id shows that the
  // backfills ran all the same.
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'memos'"), "1");
  EXPECT_EQ(db.scalar("SELECT business_id FROM tasks WHERE id = 't1'"), "t1");

  // A mark other than the current version makes the next open run the chain, which drops `memos`
  // and restores the mark.
  db.exec("PRAGMA user_version = 7");
  reopen();
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'memos'"), "0");
  EXPECT_EQ(db.scalar("PRAGMA user_version"), current);
}

TEST_F(DbInitTest, AFileWhoseChainFailedStaysUnmarkedUntilItSucceeds) {
  std::filesystem::create_directories(data_dir);
  const auto file = data_dir / "lumo-unfinished.db";
  RawDb(file).exec("CREATE TABLE team_messages (id TEXT); INSERT INTO team_messages VALUES ('m');");
  EXPECT_FALSE(app.call("db_init", {{"accountId", "unfinished"}}).has_value());
  // The mark is still 0, so the next open runs the chain again and does not take the half-migrated
  // file for a finished one.
  EXPECT_EQ(RawDb(file).scalar("PRAGMA user_version"), "0");

  // The failed run renamed the table before its index failed; without it the chain finishes.
  RawDb(file).exec("DROP TABLE tenant_messages");
  init({{"accountId", "unfinished"}});
  EXPECT_EQ(RawDb(file).scalar("PRAGMA user_version"), std::to_string(schema_version()));
}

// Every connection of the pool writes through the write-ahead log with normal syncs: a commit
// appends to the log instead of syncing the whole file.
TEST_F(DbInitTest, ConnectionsUseTheWriteAheadLog) {
  init({{"accountId", "logged"}});
  std::vector<PooledConnection> all;
  // All ten stay in `all`, so each round gets a connection not yet checked.
  for (int i = 0; i < 10; ++i) {
    auto connection = app.database().get_connection();
    ASSERT_TRUE(connection.has_value()) << connection.error();
    all.push_back(std::move(*connection));
  }
  for (const auto& connection : all) {
    // The journal mode is stored in the database file, but `synchronous` belongs to a connection,
    // so looking at one connection would not be enough. The value 1 is NORMAL.
    for (const auto& [pragma, expected] :
         {std::pair{"PRAGMA journal_mode", "wal"}, std::pair{"PRAGMA synchronous", "1"}}) {
      sqlite3_stmt* raw = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(connection.get(), pragma, -1, &raw, nullptr), SQLITE_OK);
      // Owns the statement from here on, so it is released even when a failing ASSERT leaves the
      // test early.
      StatementHandle stmt(raw);
      ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0))), expected)
          << pragma << " on connection " << connection.id();
    }
  }
  // The log and its index are as private as the file.
  RawDb(data_dir / "lumo-logged.db").exec("INSERT INTO user_config (key, value) VALUES ('k', 'v')");
  // The pooled connections in `all` are still open. SQLite removes the log and its index when the
  // last connection closes, so releasing them earlier could leave no files to check.
  EXPECT_EQ(mode_of(data_dir / "lumo-logged.db-wal"), 0600u);
  EXPECT_EQ(mode_of(data_dir / "lumo-logged.db-shm"), 0600u);
}

}  // namespace
}  // namespace lumo::db
