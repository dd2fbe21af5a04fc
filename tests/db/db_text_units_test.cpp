// Pure pieces of the database module: file names, quoted paths, the schema scanner, SQL tails.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/db_file.h"
#include "db/db_schema_scan.h"
#include "db/db_sqlite.h"
#include "db/db_text.h"

namespace lumo::db {
namespace {

// Checks pure string functions from fixed inputs to exact outputs, so no database is opened. Three
// groups pair a case struct with a value-parameterized fixture, whose body runs once per listed
// row; a new row is a new test. The other tests call their function directly. No state passes from
// one case to another.
struct FileNameCase {
  // Absent and empty differ: nullopt gives "lumo.db", while an empty or all-white-space id gives
  // "lumo-default.db".
  std::optional<std::string> account_id;
  std::string file_name;
};

class DatabaseFileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(DatabaseFileNameTest, NamesTheFile) {
  const auto& param = GetParam();
  std::optional<std::string_view> id;
  // The view is set only when an id exists, so nullopt reaches the function as nullopt. It points
  // into the parameter's own string, which outlives the call.
  if (param.account_id)
    id = *param.account_id;
  EXPECT_EQ(database_file_name(id), param.file_name);
}

// Trimming comes before replacement: "  padded\t" gives "padded", where the other order would give
// "__padded_". Replacement counts characters, not bytes, so the four-byte U+1F600 becomes a single
// "_". Letter case is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseFileNameTest,
    ::testing::Values(FileNameCase{std::nullopt, "lumo.db"},
                      FileNameCase{"user-01_x", "lumo-user-01_x.db"},
                      // space, slash and the accented letter become one "_" each
                      FileNameCase{"Ab c/\xC3\xA9", "lumo-Ab_c__.db"},
                      FileNameCase{"  padded\t", "lumo-padded.db"},
                      FileNameCase{"", "lumo-default.db"}, FileNameCase{" \t\n", "lumo-default.db"},
                      // U+3000 ideographic space is white space; U+4F60 is one character
                      FileNameCase{"\xE3\x80\x80\xE4\xBD\xA0\xE3\x80\x80", "lumo-_.db"},
                      FileNameCase{"a.b", "lumo-a_b.db"}, FileNameCase{"..", "lumo-__.db"},
                      // a malformed byte counts once
                      FileNameCase{"x\xFFy", "lumo-x_y.db"},
                      FileNameCase{"\xF0\x9F\x98\x80", "lumo-_.db"}));

TEST(TextTest, QuotesPathsForLogs) {
  EXPECT_EQ(quote(std::string_view("/a/b.db")), "\"/a/b.db\"");
  // The quote, backslash and newline each come out as a two-character escape, which keeps a logged
  // path on one line.
  EXPECT_EQ(quote(std::string_view("a\"b\\c\nd")), "\"a\\\"b\\\\c\\nd\"");
  // Multi-byte UTF-8 passes through unescaped.
  EXPECT_EQ(quote(std::string_view("\xE6\x95\xB0")), "\"\xE6\x95\xB0\"");
}

struct BlankSqlCase {
  std::string tail;
  bool blank;
};

class BlankSqlTest : public ::testing::TestWithParam<BlankSqlCase> {};

TEST_P(BlankSqlTest, TellsWhetherMoreSqlFollows) {
  EXPECT_EQ(is_blank_sql(GetParam().tail), GetParam().blank) << GetParam().tail;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankSqlTest,
    ::testing::Values(BlankSqlCase{"", true}, BlankSqlCase{"  \n\t", true},
                      BlankSqlCase{";;", true}, BlankSqlCase{"-- done", true},
                      BlankSqlCase{"-- done\n  ; /* x */\n", true}, BlankSqlCase{"/* open", true},
                      BlankSqlCase{"SELECT 2", false}, BlankSqlCase{"-- x\nDELETE FROM t", false},
                      BlankSqlCase{"/* x */ x", false}, BlankSqlCase{"- 1", false}));

TEST(SchemaScanTest, ReadsColumnsAndSkipsConstraintsAndComments) {
  // "lonely" is dropped for having no type, yet the lower-case "check INTEGER" is a column, unlike
  // the "CHECK (" constraint. CRLF endings, trailing comments and the doubled comma must not leak
  // into a definition.
  const std::string script =
      "-- head\nPRAGMA foreign_keys = ON;\n\n"
      "CREATE TABLE IF NOT EXISTS one (\r\n"
      "  id TEXT PRIMARY KEY, -- the key\r\n"
      "  -- a comment line\r\n"
      "  lonely,\r\n"
      "  check INTEGER,\r\n"
      "  t TEXT NOT NULL DEFAULT 'a',,\r\n"
      "  PRIMARY KEY (id),\r\n"
      "  UNIQUE (t),\r\n"
      "  CHECK (t <> ''),\r\n"
      "  CONSTRAINT c UNIQUE (id),\r\n"
      "  FOREIGN KEY (id) REFERENCES two(id)\r\n"
      ");\n"
      "CREATE INDEX IF NOT EXISTS idx_one ON one(t);\n"
      "CREATE TABLE IF NOT EXISTS  two  (\n"
      "  a\tINTEGER\n"
      ");\n"
      "CREATE TABLE IF NOT EXISTS three (\n"
      "  never_closed TEXT\n";
  const auto tables = scan_schema_tables(script);
  // Table "three" is never closed, so it is not reported. The assertion stops the test before the
  // indexing below could run past the end.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].name, "one");
  EXPECT_EQ(tables[0].columns, (std::vector<SchemaColumn>{{"id", "TEXT PRIMARY KEY"},
                                                          {"check", "INTEGER"},
                                                          {"t", "TEXT NOT NULL DEFAULT 'a'"}}));
  EXPECT_EQ(tables[1].name, "two");
  EXPECT_EQ(tables[1].columns, (std::vector<SchemaColumn>{{"a", "INTEGER"}}));
}

TEST(SchemaScanTest, NoTablesInATextWithoutThem) {
  EXPECT_TRUE(scan_schema_tables("").empty());
  EXPECT_TRUE(scan_schema_tables("CREATE TABLE IF NOT EXISTS x").empty());
  // The closing ");" shares a line with the column here, and the table is not found; the tables
  // found above have it on a line of its own.
  EXPECT_TRUE(scan_schema_tables("CREATE TABLE IF NOT EXISTS x (\n  a TEXT);").empty());
}

struct AddableCase {
  std::string definition;
  std::string addable;
};

class AddableDefinitionTest : public ::testing::TestWithParam<AddableCase> {};

TEST_P(AddableDefinitionTest, StripsWhatAnAddedColumnCannotHave) {
  EXPECT_EQ(addable_column_definition(GetParam().definition), GetParam().addable);
}

// SQLite refuses ADD COLUMN with a primary key, and NOT NULL needs a non-null default. NOT NULL
// goes even beside a literal default, which itself stays. The parenthesized default must be
// removed up to its matching bracket: stopping at the first ")" would leave "* 1000)" behind.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddableDefinitionTest,
    ::testing::Values(
        AddableCase{"INTEGER NOT NULL DEFAULT (strftime('%s', 'now') * 1000)", "INTEGER"},
        AddableCase{"TEXT NOT NULL DEFAULT 'in_progress'", "TEXT DEFAULT 'in_progress'"},
        AddableCase{"INTEGER PRIMARY KEY AUTOINCREMENT", "INTEGER"},
        AddableCase{"TEXT PRIMARY KEY NOT NULL", "TEXT"},
        AddableCase{" INTEGER DEFAULT 0,, ", "INTEGER DEFAULT 0"}, AddableCase{"TEXT", "TEXT"},
        AddableCase{"INTEGER NOT NULL", "INTEGER"}));

}  // namespace
}  // namespace lumo::db
