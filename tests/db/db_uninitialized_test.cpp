// Before an application has opened a database, every statement command fails the same way; one
// application's database is not another's.
#include <gtest/gtest.h>

#include "db/db_connection.h"
#include "db_test_support.h"

namespace lumo::db {
namespace {

using testing::error_text;
using testing::Json;
using testing::TempDir;

// Each command is sent to an application that never ran db_init, and the whole error text is
// compared.
TEST(UninitializedDatabaseTest, StatementCommandsFail) {
  const testing::TestApp app;
  ASSERT_FALSE(app.database().active_path().has_value());
  // SELECT 1 needs no table and no parameters, so only the missing database is left to make the
  // command fail.
  const Json statement = {{"sql", "SELECT 1"}, {"params", Json::array()}};
  for (const char* command : {"db_query", "db_query_one", "db_execute"})
    EXPECT_EQ(error_text(app.call(command, statement)), "Database not initialized") << command;
  // The batch takes a list instead of one statement. Even an empty list, with nothing to run, has
  // to report the missing database rather than succeed.
  EXPECT_EQ(error_text(app.call("db_execute_batch", {{"statements", Json::array()}})),
            "Database not initialized");
  EXPECT_EQ(app.database().get_connection().error(), "Database not initialized");
}

TEST(UninitializedDatabaseTest, InitWithoutADataDirectoryFails) {
  const testing::TestApp app;
  EXPECT_EQ(error_text(app.call("db_init", Json::object())),
            "无法获取应用数据目录: application data directory is not configured. "
            "请检查用户权限和系统配置。");
  // A failed db_init must leave no path behind, or later code would take the database for an open
  // one.
  EXPECT_FALSE(app.database().active_path().has_value());
}

TEST(UninitializedDatabaseTest, AnotherApplicationsDatabaseIsNotReached) {
  TempDir dir;
  const testing::TestApp opened;
  // The lambda holds dir by reference, so dir is declared before the application and is destroyed
  // after it.
  opened.database().set_data_dir_resolver(
      [&dir]() -> Result<std::filesystem::path> { return dir.path(); });
  ASSERT_TRUE(opened.call("db_init", {{"accountId", "one"}}).has_value());
  const Json insert = {{"sql", "INSERT INTO user_config (key, value) VALUES ('k', 'v')"},
                       {"params", Json::array()}};
  ASSERT_TRUE(opened.call("db_execute", insert).has_value());

  // The second application starts while the first one's database is still open, so state shared
  // across the process would show up here.
  const testing::TestApp other;
  EXPECT_FALSE(other.database().active_path().has_value());
  EXPECT_EQ(error_text(other.call("db_execute", insert)), "Database not initialized");
  // The row is still readable through the first application after the other one's insert was
  // refused.
  EXPECT_EQ(opened.call("db_query",
                        {{"sql", "SELECT value FROM user_config"}, {"params", Json::array()}}),
            Json::parse(R"([{"value":"v"}])"));
}

}  // namespace
}  // namespace lumo::db
