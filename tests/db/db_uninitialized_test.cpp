// Before any database has been opened, every statement command fails the same way.
#include <gtest/gtest.h>

#include "db/db_connection.h"
#include "db_test_support.h"

namespace lumo::db {
namespace {

using testing::call_command;
using testing::error_text;
using testing::Json;

TEST(UninitializedDatabaseTest, StatementCommandsFail) {
  ASSERT_FALSE(active_db_path().has_value());
  const Json statement = {{"sql", "SELECT 1"}, {"params", Json::array()}};
  for (const char* command : {"db_query", "db_query_one", "db_execute"})
    EXPECT_EQ(error_text(call_command(command, statement)), "Database not initialized") << command;
  EXPECT_EQ(error_text(call_command("db_execute_batch", {{"statements", Json::array()}})),
            "Database not initialized");
  EXPECT_EQ(get_connection().error(), "Database not initialized");
}

TEST(UninitializedDatabaseTest, InitWithoutADataDirectoryFails) {
  EXPECT_EQ(error_text(call_command("db_init", Json::object())),
            "无法获取应用数据目录: application data directory is not configured. "
            "请检查用户权限和系统配置。");
  EXPECT_FALSE(active_db_path().has_value());
}

}  // namespace
}  // namespace lumo::db
