// What page SQL can reach from a pooled connection: other files never (ATTACH, VACUUM INTO),
// extensions and the writable schema never; and a connection given back inside a transaction is
// rolled back, so later writes are committed as they report.
#include <gtest/gtest.h>

#include <set>

#include "db/db_connection.h"
#include "db_test_support.h"
#include "logging/logging.h"

namespace lumo::db {
namespace {

using testing::error_text;
using testing::Json;
using testing::RawDb;
using testing::read_file;
using testing::TempDir;

// Each test gets a database of its own in a temporary folder, opened under the account id "reach".
// SQL then goes through app.call, which runs it as a command on a pooled connection. What it left
// behind is checked apart from the commands: through raw, a second connection to the same file,
// through the listing of the folder, and through outside.db, a file the commands must not reach.
class ReachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ready = app.database().init_with_account(
        [this]() -> Result<std::filesystem::path> { return dir.path(); }, "reach");
    ASSERT_TRUE(ready.has_value()) << ready.error();
    file = dir.path() / "lumo-reach.db";
    raw.emplace(file);
    raw->exec("CREATE TABLE IF NOT EXISTS probe (v)");
    // A second file beside it that page SQL must not be able to read or write.
    RawDb other(outside);
    other.exec("CREATE TABLE IF NOT EXISTS secret (v); DELETE FROM secret;");
    other.exec("INSERT INTO secret (v) VALUES ('cookie')");
  }

  // A failure is recorded and a null Json returned, so the test goes on to its other checks.
  Json ok(const std::string& command, const std::string& sql) {
    auto result = app.call(command, {{"sql", sql}, {"params", Json::array()}});
    EXPECT_TRUE(result.has_value()) << command << " " << sql << ": " << error_text(result);
    return result.has_value() ? *result : Json();
  }

  testing::TestApp app;
  TempDir dir;
  std::filesystem::path file;
  std::filesystem::path outside = dir.path() / "outside.db";
  std::optional<RawDb> raw;
};

// sql may hold $DIR, which the test replaces by the temporary folder; error is the whole answer
// expected.
struct ReachCase {
  const char* name;
  const char* command;
  std::string sql;
  const char* error;
};

class RefusedReachTest : public ReachTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(RefusedReachTest, IsNotAuthorisedAndTouchesNoFile) {
  const auto& c = GetParam();
  std::string sql = c.sql;
  // 4 is the length of "$DIR". The search starts again after each replacement, until no mark is
  // left: '$DIR/created.db' becomes a path in this test's own folder.
  for (auto at = sql.find("$DIR"); at != std::string::npos; at = sql.find("$DIR"))
    sql.replace(at, 4, dir.path().string());
  const auto before = std::filesystem::directory_iterator(dir.path());
  // Names are listed before and after, so a created.db or copy.db made by a refused statement
  // would show as an extra name.
  std::set<std::string> files_before;
  for (const auto& entry : before)
    files_before.insert(entry.path().filename().string());

  const auto result = app.call(c.command, {{"sql", sql}, {"params", Json::array()}});
  EXPECT_EQ(error_text(result), c.error) << sql;
  // As one statement of a batch the same statement fails the batch.
  const Json batch = {
      {{"sql", "INSERT INTO probe (v) VALUES ('batch')"}, {"params", Json::array()}},
      {{"sql", sql}, {"params", Json::array()}}};
  // Only the start is compared, because a batch puts one prefix before its failures where the
  // single commands use several.
  EXPECT_TRUE(error_text(app.call("db_execute_batch", {{"statements", batch}}))
                  .starts_with("Batch execute failed: "));
  // The insert stands first in the batch, so a count of 0 shows that a refusal behind it leaves no
  // part of the batch.
  EXPECT_EQ(raw->scalar("SELECT COUNT(*) FROM probe"), "0");

  std::set<std::string> files_after;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files_after.insert(entry.path().filename().string());
  EXPECT_EQ(files_after, files_before);
  EXPECT_EQ(RawDb(outside).scalar("SELECT v FROM secret"), "cookie");
  EXPECT_EQ(raw->scalar("PRAGMA writable_schema"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedReachTest,
    ::testing::Values(
        ReachCase{"AttachAnotherFile", "db_execute", "ATTACH DATABASE '$DIR/outside.db' AS o",
                  "Execute failed: not authorized"},
        ReachCase{"AttachANewFile", "db_execute", "ATTACH '$DIR/created.db' AS c",
                  "Execute failed: not authorized"},
        ReachCase{"AttachAUri", "db_execute", "ATTACH 'file:$DIR/outside.db?mode=ro' AS o",
                  "Execute failed: not authorized"},
        ReachCase{"AttachInMemory", "db_execute", "ATTACH ':memory:' AS m",
                  "Execute failed: not authorized"},
        ReachCase{"AttachThroughQuery", "db_query", "ATTACH '$DIR/outside.db' AS o",
                  "Prepare failed: not authorized"},
        ReachCase{"Detach", "db_execute", "DETACH DATABASE temp", "Execute failed: not authorized"},
        ReachCase{"VacuumInto", "db_execute", "VACUUM INTO '$DIR/copy.db'",
                  "Execute failed: authorization denied"},
        ReachCase{"VacuumIntoOutside", "db_execute", "VACUUM main INTO '$DIR/outside.db'",
                  "Execute failed: authorization denied"},
        ReachCase{"LoadExtension", "db_query", "SELECT load_extension('$DIR/ext.so')",
                  "Prepare failed: not authorized to use function: load_extension"},
        ReachCase{"WritableSchemaOn", "db_execute", "PRAGMA writable_schema = ON",
                  "Execute failed: not authorized"},
        ReachCase{"WritableSchemaRead", "db_query", "PRAGMA writable_schema",
                  "Prepare failed: not authorized"},
        ReachCase{"WritableSchemaFunction", "db_query", "SELECT * FROM pragma_writable_schema",
                  "Row error: not authorized"},
        ReachCase{"WritableSchemaMixedCase", "db_execute", "pragma Writable_Schema=1",
                  "Execute failed: not authorized"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the schema, the migrations and the front end's statements use keeps working.
TEST_F(ReachTest, OrdinaryStatementsKeepWorking) {
  // The order matters: the table comes first, row b is there before it is deleted, and the index
  // is dropped after it was made. Row a with body x is what must be left.
  for (const char* sql : {
           "CREATE TABLE IF NOT EXISTS notes (id TEXT PRIMARY KEY, body TEXT)",
           "CREATE INDEX IF NOT EXISTS idx_notes_body ON notes(body)",
           "ALTER TABLE notes ADD COLUMN updated_at INTEGER",
           "INSERT INTO notes (id, body) VALUES ('a', 'x') ON CONFLICT(id) DO UPDATE SET body = "
           "excluded.body",
           "INSERT OR REPLACE INTO notes (id, body) VALUES ('b', 'y')",
           "UPDATE notes SET updated_at = strftime('%s', 'now') * 1000",
           "DELETE FROM notes WHERE id = 'b'",
           "CREATE TEMP TABLE scratch (v)",
           "PRAGMA foreign_keys = ON",
           "PRAGMA foreign_keys = OFF",
           "DROP INDEX idx_notes_body",
       })
    ok("db_execute", sql);
  EXPECT_EQ(ok("db_query", "SELECT name FROM pragma_table_info('notes') ORDER BY cid"),
            Json::parse(R"([{"name":"id"},{"name":"body"},{"name":"updated_at"}])"));
  EXPECT_EQ(ok("db_query_one", "PRAGMA table_info(notes)")["name"], "id");
  EXPECT_EQ(ok("db_query_one",
               "SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'table' AND name = 'notes'"),
            Json::parse(R"({"n":1})"));
  // JSON paths count from 0, so $.a[1] is the second entry, 2.
  EXPECT_EQ(ok("db_query_one", "SELECT json_extract('{\"a\":[1,2]}', '$.a[1]') AS v"),
            Json::parse(R"({"v":2})"));
  EXPECT_EQ(raw->rows("SELECT id, body FROM notes"),
            (std::vector<std::vector<std::string>>{{"a", "x"}}));
}

// "BEGIN" through db_execute must not leave its connection inside a transaction: the writes that
// follow report success and must be in the file, and a batch must still run.
TEST_F(ReachTest, ATransactionLeftOpenIsRolledBackWithAWarning) {
  const auto logs = dir.path() / "logs";
  ASSERT_TRUE(logging::create_log_dir(logs).has_value());
  ASSERT_TRUE(
      logging::setup_logger({logs, "LumoDesktop", logging::Level::Info, false, {}}).has_value());

  // BEGIN answers success, but its transaction ends when the connection goes back to the pool.
  // Otherwise the insert of 'one' could land inside it, report 1 and stay uncommitted.
  EXPECT_EQ(ok("db_execute", "BEGIN"), Json(0));
  EXPECT_EQ(ok("db_execute", "INSERT INTO probe (v) VALUES ('one')"), Json(1));
  // Outside a transaction SQLite's SAVEPOINT opens one just as BEGIN does, so it needs the same
  // roll-back.
  EXPECT_EQ(ok("db_execute", "SAVEPOINT half"), Json(0));
  EXPECT_EQ(ok("db_execute", "INSERT INTO probe (v) VALUES ('two')"), Json(1));
  const Json batch = {{{"sql", "INSERT INTO probe (v) VALUES (?)"}, {"params", {"three"}}},
                      {{"sql", "INSERT INTO probe (v) VALUES (?)"}, {"params", {"four"}}}};
  // A batch answers null; value_or turns a failure into a text, so that the comparison fails and
  // the test goes on.
  EXPECT_EQ(app.call("db_execute_batch", {{"statements", batch}}).value_or(Json("failed")),
            Json(nullptr));
  EXPECT_EQ(ok("db_query_one", "SELECT COUNT(*) AS n FROM probe"), Json::parse(R"({"n":4})"));
  logging::install(nullptr);

  // Read by a connection of its own: everything reported as written is committed.
  EXPECT_EQ(raw->rows("SELECT v FROM probe ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"one"}, {"two"}, {"three"}, {"four"}}));
  const std::string log = read_file(logs / "app.log");
  // Ends at "command=" so that the count below takes in a warning for any command; the check adds
  // the name expected.
  const std::string line =
      "[app_lib::db::connection][WARN] [db-pool] event=open-transaction-rolled-back command=";
  EXPECT_NE(log.find(line + "db_execute\n"), std::string::npos) << log;
  // BEGIN and SAVEPOINT: one warning each, and none for the statements between them.
  std::size_t warnings = 0;
  // at + 1 moves past the start of the last match, or the search would find it for ever.
  for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 2u) << log;
}

}  // namespace
}  // namespace lumo::db
