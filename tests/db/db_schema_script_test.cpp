// The schema script itself: what it creates, that it can run again, and that its layout is the
// one the general repair scans.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <sstream>

#include "db/db_schema_scan.h"
#include "db/db_schema_sql.h"
#include "db_test_support.h"

namespace lumo::db {
namespace {

#include "expected_columns.inc"

using testing::RawDb;
using testing::TempDir;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) {
    if (!part.empty())
      parts.push_back(part);
  }
  return parts;
}

// "<table> <column> <column> ..." lines.
std::map<std::string, std::vector<std::string>> expected_lines(const char* text) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& line : split(text, '\n')) {
    auto words = split(line, ' ');
    // The first word names the table or index and becomes the key. A name listed twice would
    // overwrite its earlier entry, which the size checks in the tests would then show.
    const std::string head = words.front();
    words.erase(words.begin());
    out[head] = words;
  }
  return out;
}

// The PRAGMA table_info row of a column in the notation of expected_columns.inc.
std::string describe_column(const std::vector<std::string>& info) {
  // cid, name, type, notnull, dflt_value, pk
  std::string text = info[1] + ":" + info[2];
  // pk is the column's place in the primary key, counted from 1, and 0 outside it. A single key
  // column id of type TEXT reads "id:TEXT:pk1".
  if (info[5] != "0")
    text += ":pk" + info[5];
  if (info[3] == "1")
    text += ":nn";
  if (info[4] != "NULL") {
    // This time default holds blanks, which would split it into several words of a line, so it has
    // a short name: a NOT NULL INTEGER column t reads "t:INTEGER:nn:=now-ms".
    text += ":=" + (info[4] == "strftime('%s', 'now') * 1000" ? std::string("now-ms") : info[4]);
  }
  return text;
}

class SchemaScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { run_script(); }

  void run_script() const {
    auto done = exec_batch(db.get(), std::string(schema_sql()));
    ASSERT_TRUE(done.has_value()) << done.error();
  }

  TempDir dir;
  RawDb db{dir.path() / "schema.db"};
};

TEST_F(SchemaScriptTest, CreatesTheTablesAndIndexesAndNothingElse) {
  EXPECT_EQ(
      db.scalar(
          "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
      "40");
  // Indexes that SQLite makes itself for PRIMARY KEY and UNIQUE have a NULL sql, so only the 47
  // written in the script count.
  EXPECT_EQ(
      db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
      "47");
  // the search pieces' triggers, four on clients and four on customers
  EXPECT_EQ(db.rows("SELECT tbl_name, COUNT(*) FROM sqlite_master WHERE type = 'trigger' GROUP BY "
                    "tbl_name ORDER BY tbl_name"),
            (std::vector<std::vector<std::string>>{{"clients", "4"}, {"customers", "4"}}));
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'view'"), "0");
  for (const auto& table :
       db.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + table[0]), "0") << table[0] << " holds data";
}

TEST_F(SchemaScriptTest, RunningItAgainChangesNothing) {
  // The sql column is compared too, so a table made again with another text would show, not only
  // one added or lost.
  const auto before = db.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
  run_script();
  EXPECT_EQ(db.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"), before);
  EXPECT_EQ(
      db.scalar(
          "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
      "40");
}

TEST_F(SchemaScriptTest, ColumnsAreTheOnesOfTheSchema) {
  const auto expected = expected_lines(kExpectedColumns);
  // The loop visits listed tables only; the count ties the list to the 40 tables the first test
  // finds, so none goes unchecked.
  ASSERT_EQ(expected.size(), 40u);
  for (const auto& [table, columns] : expected) {
    std::vector<std::string> actual;
    for (const auto& info : db.rows("PRAGMA table_info(" + table + ")"))
      actual.push_back(describe_column(info));
    EXPECT_EQ(actual, columns) << table;
  }
}

TEST_F(SchemaScriptTest, IndexesCoverTheirColumns) {
  const auto expected = expected_lines(kExpectedIndexes);
  ASSERT_EQ(expected.size(), 47u);
  // words holds the table and then the key columns joined by commas, as in "a,b:desc"; the commas
  // keep them one word when the line is split at blanks.
  for (const auto& [name, words] : expected) {
    ASSERT_EQ(words.size(), 2u) << name;
    EXPECT_EQ(db.scalar("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = '" +
                        name + "'"),
              words[0]);
    std::vector<std::string> actual;
    for (const auto& info : db.rows("PRAGMA index_xinfo(" + name + ")")) {
      if (info[5] != "1")
        continue;  // key columns only, not the row id
      actual.push_back(info[2] + (info[3] == "1" ? ":desc" : ""));
    }
    EXPECT_EQ(actual, split(words[1], ',')) << name;
  }
  EXPECT_NE(db.scalar("SELECT sql FROM sqlite_master WHERE name = 'idx_sync_queue_pending'")
                .find("WHERE synced_at IS NULL"),
            std::string::npos);
}

TEST_F(SchemaScriptTest, ForeignKeyOfTenantMessages) {
  const auto keys = db.rows("PRAGMA foreign_key_list(tenant_messages)");
  // The fields of a row are id, seq, table, from, to, on_update, on_delete, match, so 6 is the
  // rule for deleting.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0][2], "tenant_conversations");
  EXPECT_EQ(keys[0][3], "conversation_id");
  EXPECT_EQ(keys[0][4], "id");
  EXPECT_EQ(keys[0][6], "CASCADE");
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pragma_foreign_key_list('clients')"), "0");
}

TEST_F(SchemaScriptTest, DefaultTimeIsWholeSecondsInMilliseconds) {
  const auto before = static_cast<long long>(std::time(nullptr));
  db.exec("INSERT INTO user_config (key, value) VALUES ('k', 'v')");
  const auto after = static_cast<long long>(std::time(nullptr));
  const long long updated = std::stoll(db.scalar("SELECT updated_at FROM user_config"));
  // The default multiplies whole seconds by 1000, so nothing is left below a second.
  EXPECT_EQ(updated % 1000, 0);
  EXPECT_GE(updated / 1000, before);
  // time() reads the kernel's coarse clock, which lags SQLite's 'now' by up to a tick: at a
  // second's end SQLite can already read the next second
  EXPECT_LE(updated / 1000, after + 1);
  EXPECT_EQ(db.scalar("SELECT typeof(updated_at) FROM user_config"), "integer");
}

TEST(SchemaScriptLayout, BeginsWithACommentAndTheForeignKeysPragma) {
  const std::string_view script = schema_sql();
  ASSERT_TRUE(script.starts_with("--"));
  const auto first_line_end = script.find('\n');
  EXPECT_TRUE(script.substr(first_line_end + 1).starts_with("PRAGMA foreign_keys = ON;\n"));
}

TEST(SchemaScriptLayout, ScannerFindsEveryTableWithItsColumns) {
  TempDir dir;
  RawDb db(dir.path() / "scan.db");
  db.exec(std::string(schema_sql()));
  const auto tables = scan_schema_tables(schema_sql());
  const auto created = db.rows(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY "
      "rowid");
  // ASSERT, because the loop uses the scanner's positions as indexes into created. Ordering by
  // rowid gives the tables as they were created, so the scanner must report them in script order.
  ASSERT_EQ(tables.size(), created.size());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    EXPECT_EQ(tables[i].name, created[i][0]);
    std::vector<std::string> scanned;
    for (const auto& column : tables[i].columns)
      scanned.push_back(column.name);
    EXPECT_EQ(scanned, db.column_names(tables[i].name)) << tables[i].name;
  }
}

// Each statement is run by itself, so a cut that ends early is no valid SQL, and the column count
// must match the scanner's. A name the script does not have, memos, gives no value.
TEST(SchemaScriptLayout, EveryTableStatementCanBeCutOutWhole) {
  TempDir dir;
  RawDb db(dir.path() / "cut.db");
  for (const auto& table : scan_schema_tables(schema_sql())) {
    const auto statement = create_table_statement(schema_sql(), table.name);
    ASSERT_TRUE(statement.has_value()) << table.name;
    EXPECT_TRUE(statement->ends_with("\n);")) << table.name;
    db.exec(*statement);
    EXPECT_EQ(db.column_names(table.name).size(), table.columns.size()) << table.name;
  }
  EXPECT_FALSE(create_table_statement(schema_sql(), "memos").has_value());
}

}  // namespace
}  // namespace lumo::db
