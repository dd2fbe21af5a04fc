// The statement commands on a real file: parameter mapping, row mapping, single statements,
// batches and their transaction.
#include <gtest/gtest.h>

#include <cmath>

#include "db/db_batch_text.h"
#include "db/db_connection.h"
#include "db_test_support.h"

namespace lumo::db {
namespace {

using testing::error_text;
using testing::Json;
using testing::RawDb;
using testing::TempDir;

// Each test opens its own file in its own folder as the current database.
class StatementsTest : public ::testing::Test {
 protected:
  // The account id "statements" gives the file its name, lumo-statements.db. raw is opened only
  // after that, as a second connection that sees committed data alone, so what a test reads
  // through it has really been committed.
  void SetUp() override {
    auto ready = app.database().init_with_account(
        [this]() -> Result<std::filesystem::path> { return dir.path(); }, "statements");
    ASSERT_TRUE(ready.has_value()) << ready.error();
    file = dir.path() / "lumo-statements.db";
    raw.emplace(file);
    raw->exec("CREATE TABLE IF NOT EXISTS probe (v)");
  }

  // Runs a command that must succeed. A failure is recorded with its payload and answered as a
  // null Json, so the test continues; since a batch also answers null on success, it is the EXPECT
  // here that tells the two apart.
  Json ok(const std::string& command, const Json& payload) {
    auto result = app.call(command, payload);
    EXPECT_TRUE(result.has_value())
        << command << " " << payload.dump() << ": " << error_text(result);
    return result.has_value() ? *result : Json();
  }

  testing::TestApp app;
  TempDir dir;
  std::filesystem::path file;
  std::optional<RawDb> raw;
};

struct ParamCase {
  const char* name;
  const char* param;   // JSON text of one parameter
  const char* type;    // typeof() of what was stored
  const char* stored;  // its text as SQLite shows it
};

class ParameterMappingTest : public StatementsTest,
                             public ::testing::WithParamInterface<ParamCase> {};

// The value goes in through the command and is read back by raw, so both the SQLite type and the
// text are those in the file. rows() shows SQL NULL as the text NULL, as in the first case.
TEST_P(ParameterMappingTest, StoresTheMappedValue) {
  const auto& param = GetParam();
  const Json params = Json::array({Json::parse(param.param)});
  EXPECT_EQ(ok("db_execute", {{"sql", "INSERT INTO probe (v) VALUES (?1)"}, {"params", params}}),
            Json(1));
  const auto stored = raw->rows("SELECT typeof(v), CAST(v AS TEXT) FROM probe");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0], param.type);
  EXPECT_EQ(stored[0][1], param.stored);
}

// Integers that fit in 64 signed bits stay integers, and true and false become 1 and 0.
// 18446744073709551615 is past 9223372036854775807, so it is stored as a real, shown here with 15
// digits. Arrays and objects become compact JSON text with their keys in byte order. An object is
// unwrapped only if the marker is "string", the encoding "base64" and the value a text: "aGk="
// gives hi, while an object with encoding "hex" is stored as JSON like any other.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterMappingTest,
    ::testing::Values(
        ParamCase{"Null", "null", "null", "NULL"}, ParamCase{"True", "true", "integer", "1"},
        ParamCase{"False", "false", "integer", "0"}, ParamCase{"Integer", "42", "integer", "42"},
        ParamCase{"MinInt64", "-9223372036854775808", "integer", "-9223372036854775808"},
        ParamCase{"MaxInt64", "9223372036854775807", "integer", "9223372036854775807"},
        ParamCase{"MaxUint64", "18446744073709551615", "real", "1.84467440737096e+19"},
        ParamCase{"Fraction", "1.5", "real", "1.5"}, ParamCase{"Exponent", "1e2", "real", "100.0"},
        ParamCase{"Text", "\"text\"", "text", "text"}, ParamCase{"EmptyText", "\"\"", "text", ""},
        ParamCase{"Object", "{\"a\":1}", "text", "{\"a\":1}"},
        ParamCase{"KeysInByteOrder", "{\"b\":1,\"a\":2}", "text", "{\"a\":2,\"b\":1}"},
        ParamCase{"Array", "[1, 2]", "text", "[1,2]"},
        ParamCase{"Nested", "{\"z\":[true,null],\"\xE4\xBD\xA0\":\"x y\"}", "text",
                  "{\"z\":[true,null],\"\xE4\xBD\xA0\":\"x y\"}"},
        ParamCase{"Wrapped", R"({"__lumoDbParam":"string","encoding":"base64","value":"aGk="})",
                  "text", "hi"},
        ParamCase{"WrappedChinese",
                  R"({"__lumoDbParam":"string","encoding":"base64","value":"5L2g5aW9"})", "text",
                  "\xE4\xBD\xA0\xE5\xA5\xBD"},
        ParamCase{"WrappedEmpty", R"({"__lumoDbParam":"string","encoding":"base64","value":""})",
                  "text", ""},
        ParamCase{"WrapperWithOtherEncoding",
                  R"({"__lumoDbParam":"string","encoding":"hex","value":"6869"})", "text",
                  R"({"__lumoDbParam":"string","encoding":"hex","value":"6869"})"},
        ParamCase{"WrapperWithNumberValue",
                  R"({"__lumoDbParam":"string","encoding":"base64","value":5})", "text",
                  R"({"__lumoDbParam":"string","encoding":"base64","value":5})"},
        ParamCase{"WrapperOfOtherKind",
                  R"({"__lumoDbParam":"blob","encoding":"base64","value":"aGk="})", "text",
                  R"({"__lumoDbParam":"blob","encoding":"base64","value":"aGk="})"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadWrapperCase {
  const char* name;
  const char* value;
  const char* reason;
};

class BadWrapperTest : public StatementsTest,
                       public ::testing::WithParamInterface<BadWrapperCase> {};

// A wrapper with a bad value is an error, unlike an object that is no wrapper, which is stored as
// JSON. Parameters are numbered from 1. The query says "Query failed" and not "Prepare failed"
// because the SQL itself is sound and only its parameter is refused.
TEST_P(BadWrapperTest, IsRefusedAndNothingIsStored) {
  const Json wrapper = {
      {"__lumoDbParam", "string"}, {"encoding", "base64"}, {"value", GetParam().value}};
  const auto result = app.call("db_execute", {{"sql", "INSERT INTO probe (v) VALUES (?1)"},
                                              {"params", Json::array({wrapper})}});
  EXPECT_EQ(error_text(result),
            std::string("Execute failed: parameter 1: wrapped string parameter is not valid ") +
                GetParam().reason);
  EXPECT_EQ(raw->scalar("SELECT COUNT(*) FROM probe"), "0");

  const auto query =
      app.call("db_query", {{"sql", "SELECT ?1 AS v"}, {"params", Json::array({wrapper})}});
  EXPECT_EQ(error_text(query),
            std::string("Query failed: parameter 1: wrapped string parameter is not valid ") +
                GetParam().reason);
}

// "aGk" lacks the closing "=". In "aGl=" the letter l stands for 37, binary 100101; only its first
// four bits belong to the second byte, and the last two must be 00, as they are in k, 100100.
// "-_8=" uses characters of the URL alphabet. "/w==" is correct Base64 for the byte FF, which
// occurs nowhere in UTF-8, so it passes the first check and fails the second.
INSTANTIATE_TEST_SUITE_P(Cases, BadWrapperTest,
                         ::testing::Values(BadWrapperCase{"Unpadded", "aGk", "Base64"},
                                           BadWrapperCase{"TrailingBits", "aGl=", "Base64"},
                                           BadWrapperCase{"UrlAlphabet", "-_8=", "Base64"},
                                           BadWrapperCase{"NotUtf8", "/w==", "UTF-8"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatementsTest, BoundTextKeepsEveryCharacter) {
  static constexpr char kText[] = "nul\0inside \xF0\x9F\x98\x80 '; DROP TABLE probe; --";
  // The length is given because the text holds a NUL: built from the pointer alone it would end
  // after "nul". sizeof counts the closing NUL as well, hence the - 1.
  const std::string text(kText, sizeof(kText) - 1);
  ok("db_execute", {{"sql", "INSERT INTO probe (v) VALUES (?)"}, {"params", {text}}});
  // SQLite's length() of a TEXT stops at the first NUL; of a BLOB it counts every byte.
  EXPECT_EQ(raw->scalar("SELECT length(CAST(v AS BLOB)) FROM probe"), std::to_string(text.size()));
  EXPECT_EQ(ok("db_query_one", {{"sql", "SELECT v FROM probe"}, {"params", Json::array()}}),
            Json({{"v", text}}));
}

struct RowCase {
  const char* name;
  const char* sql;
  const char* row;  // the JSON text of the one row
};

class RowMappingTest : public StatementsTest, public ::testing::WithParamInterface<RowCase> {};

// The dumped text is compared, not the value, so key order and number form count as well: 3.0 must
// not turn into 3.
TEST_P(RowMappingTest, MapsTheRow) {
  const Json rows = ok("db_query", {{"sql", GetParam().sql}, {"params", Json::array()}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].dump(), GetParam().row);
}

// The blob 00 ff 10 becomes Base64 "AP8Q", and the single byte ff becomes "/w=="; the same byte
// cast to TEXT is not UTF-8 and gives null. 9e999 is too large for a double and becomes infinity,
// which JSON cannot write, so null again. Of two columns with one name the later wins. Keys are in
// byte order, where B, 0x42, comes before a, 0x61.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowMappingTest,
    ::testing::Values(
        RowCase{"Blob", "SELECT x'00ff10' AS b", R"({"b":"AP8Q"})"},
        RowCase{"BlobNeedingPadding", "SELECT x'ff' AS b", R"({"b":"/w=="})"},
        RowCase{"EmptyBlob", "SELECT x'' AS b", R"({"b":""})"},
        RowCase{"RealThree", "SELECT 3.0 AS r", R"({"r":3.0})"},
        RowCase{"Infinity", "SELECT 9e999 AS p, -9e999 AS n", R"({"n":null,"p":null})"},
        RowCase{"DuplicateNames", "SELECT 1 AS a, 2 AS a", R"({"a":2})"},
        RowCase{"KeysSorted", "SELECT 1 AS b, 2 AS a, 3 AS B", R"({"B":3,"a":2,"b":1})"},
        RowCase{"TextNotUtf8", "SELECT CAST(x'ff' AS TEXT) AS t", R"({"t":null})"},
        RowCase{"Null", "SELECT NULL AS z", R"({"z":null})"},
        RowCase{"Integers", "SELECT 9223372036854775807 AS max, -1 AS neg",
                R"({"max":9223372036854775807,"neg":-1})"},
        RowCase{"UnnamedExpression", "SELECT 1 + 1", R"({"1 + 1":2})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Inserted as 3, 1, 2, so neither sorted answer could come from the order of insertion.
// db_query_one takes the first row of several, 1. With no row it answers null, while db_query
// answers an empty array.
TEST_F(StatementsTest, RowsComeInStatementOrder) {
  ok("db_execute_batch", {{"statements",
                           {{{"sql", "INSERT INTO probe (v) VALUES (?)"}, {"params", {3}}},
                            {{"sql", "INSERT INTO probe (v) VALUES (?)"}, {"params", {1}}},
                            {{"sql", "INSERT INTO probe (v) VALUES (?)"}, {"params", {2}}}}}});
  EXPECT_EQ(
      ok("db_query", {{"sql", "SELECT v FROM probe ORDER BY v DESC"}, {"params", Json::array()}}),
      Json::parse(R"([{"v":3},{"v":2},{"v":1}])"));
  EXPECT_EQ(
      ok("db_query_one", {{"sql", "SELECT v FROM probe ORDER BY v"}, {"params", Json::array()}}),
      Json::parse(R"({"v":1})"));
  EXPECT_EQ(ok("db_query_one", {{"sql", "SELECT v FROM probe WHERE v > ?"}, {"params", {10}}}),
            Json(nullptr));
  EXPECT_EQ(ok("db_query", {{"sql", "SELECT v FROM probe WHERE v > ?"}, {"params", {10}}}),
            Json::array());
}

TEST_F(StatementsTest, ExecuteAnswersTheChangeCount) {
  raw->exec("INSERT INTO probe (v) VALUES (1), (2), (3)");
  // v > 1 holds for 2 and 3, so the answer is 2 and the values are now 1, 12, 13.
  EXPECT_EQ(ok("db_execute", {{"sql", "UPDATE probe SET v = v + 10 WHERE v > ?"}, {"params", {1}}}),
            Json(2));
  EXPECT_EQ(ok("db_execute", {{"sql", "DELETE FROM probe WHERE v = ?"}, {"params", {99}}}),
            Json(0));
  // SQLite counts the rows an UPDATE matches, so all three count although no value changes.
  EXPECT_EQ(ok("db_execute", {{"sql", "UPDATE probe SET v = v"}, {"params", Json::array()}}),
            Json(3));
  // A statement that changes no rows does not repeat the count of an earlier one.
  EXPECT_EQ(ok("db_execute", {{"sql", "CREATE TABLE other (x)"}, {"params", Json::array()}}),
            Json(0));
}

struct RefusedCase {
  const char* name;
  const char* command;
  const char* sql;
  const char* error;
};

class RefusedStatementTest : public StatementsTest,
                             public ::testing::WithParamInterface<RefusedCase> {};

// Several cases carry a DELETE FROM probe, as the first or the second of two statements. The row
// 'kept' would be gone if that DELETE had run and stayed in spite of the refusal.
TEST_P(RefusedStatementTest, FailsAndChangesNothing) {
  raw->exec("INSERT INTO probe (v) VALUES ('kept')");
  const auto result =
      app.call(GetParam().command, {{"sql", GetParam().sql}, {"params", Json::array()}});
  EXPECT_EQ(error_text(result), GetParam().error);
  EXPECT_EQ(raw->rows("SELECT v FROM probe"), (std::vector<std::vector<std::string>>{{"kept"}}));
}

// In these cases db_execute has one prefix for each failure. The queries use "Prepare failed" for
// SQL that is refused as text, also when a comment stands between the two statements, and "Query
// failed" for a wrong number of parameters, a number that only the prepared statement can tell. ?1
// and ?2 make two needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedStatementTest,
    ::testing::Values(
        RefusedCase{"ExecuteSelect", "db_execute", "SELECT * FROM probe",
                    "Execute failed: Execute returned results - did you mean to call query?"},
        RefusedCase{"ExecuteTwoStatements", "db_execute",
                    "DELETE FROM probe; INSERT INTO probe (v) VALUES ('x')",
                    "Execute failed: Multiple statements provided"},
        RefusedCase{"QueryTwoStatements", "db_query", "SELECT 1; DELETE FROM probe",
                    "Prepare failed: Multiple statements provided"},
        RefusedCase{"QueryOneTwoStatements", "db_query_one",
                    "SELECT 1;\n-- then\nDELETE FROM probe",
                    "Prepare failed: Multiple statements provided"},
        RefusedCase{"QueryBadSql", "db_query", "SELEKT 1",
                    "Prepare failed: near \"SELEKT\": syntax error"},
        RefusedCase{"ExecuteMissingTable", "db_execute", "DELETE FROM nowhere",
                    "Execute failed: no such table: nowhere"},
        RefusedCase{"ExecuteTooFewParams", "db_execute", "DELETE FROM probe WHERE v = ?",
                    "Execute failed: Wrong number of parameters passed to query. Got 0, needed 1"},
        RefusedCase{"QueryTooFewParams", "db_query", "SELECT ?1, ?2",
                    "Query failed: Wrong number of parameters passed to query. Got 0, needed 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// What follows the first statement is refused only when it holds another statement. Blanks,
// comments and bare semicolons hold none.
TEST_F(StatementsTest, BlanksCommentsAndSemicolonsMayFollowTheStatement) {
  EXPECT_EQ(ok("db_execute", {{"sql", "INSERT INTO probe (v) VALUES (1); -- one\n ;; /* end */"},
                              {"params", Json::array()}}),
            Json(1));
  EXPECT_EQ(ok("db_query", {{"sql", "SELECT v FROM probe;\n"}, {"params", Json::array()}}),
            Json::parse(R"([{"v":1}])"));
}

TEST_F(StatementsTest, TooManyParametersAreRefused) {
  EXPECT_EQ(error_text(app.call("db_query", {{"sql", "SELECT 1"}, {"params", {1}}})),
            "Query failed: Wrong number of parameters passed to query. Got 1, needed 0");
}

TEST_F(StatementsTest, ABatchWhoseThirdStatementFailsLeavesNothing) {
  // The second statement uses the short form, an array of text and parameters, so both forms stand
  // in one batch. The third names a table that does not exist: the two inserts before it are taken
  // back, and the fourth leaves nothing either.
  const Json statements = {{{"sql", "INSERT INTO probe (v) VALUES (?)"}, {"params", {"first"}}},
                           Json::array({"INSERT INTO probe (v) VALUES (?)", {"second"}}),
                           {{"sql", "INSERT INTO nowhere (v) VALUES (?)"}, {"params", {"third"}}},
                           {{"sql", "INSERT INTO probe (v) VALUES (?)"}, {"params", {"fourth"}}}};
  const auto result = app.call("db_execute_batch", {{"statements", statements}});
  EXPECT_EQ(error_text(result), "Batch execute failed: no such table: nowhere");
  EXPECT_EQ(raw->scalar("SELECT COUNT(*) FROM probe"), "0");
  // The connection is usable again and not left inside the transaction.
  EXPECT_EQ(ok("db_execute_batch", {{"statements", Json::array({statements[0], statements[1]})}}),
            Json(nullptr));
  EXPECT_EQ(raw->rows("SELECT v FROM probe ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"first"}, {"second"}}));
}

TEST_F(StatementsTest, ABatchStatementWithTwoStatementsIsRefused) {
  const Json statements = {
      {{"sql", "INSERT INTO probe (v) VALUES (1); INSERT INTO probe (v) VALUES (2)"},
       {"params", Json::array()}}};
  EXPECT_EQ(error_text(app.call("db_execute_batch", {{"statements", statements}})),
            "Batch execute failed: Multiple statements provided");
  EXPECT_EQ(raw->scalar("SELECT COUNT(*) FROM probe"), "0");
}

// A text the batch repeats runs with each statement's own parameters, whether it repeats in a row,
// between other texts, or among more distinct texts than the batch keeps prepared.
TEST_F(StatementsTest, RepeatedTextsInABatchBindEachStatementsOwnParameters) {
  const std::string insert = "INSERT INTO probe (v) VALUES (?1)";
  Json statements = Json::array();
  std::vector<std::vector<std::string>> expected;
  // Adds one statement and the row it must store, so the two lists stay in step and can be
  // compared in rowid order at the end.
  const auto add = [&](const std::string& sql, const Json& value, const std::string& stored) {
    statements.push_back({{"sql", sql}, {"params", Json::array({value})}});
    expected.push_back({stored});
  };
  add(insert, "a", "a");
  // Same text as the line before with a null: a value left over from the earlier binding would
  // store "a" again.
  add(insert, nullptr, "NULL");
  add("INSERT INTO probe (v) VALUES (?1 || '!')", "b", "b!");
  add(insert, {{"__lumoDbParam", "string"}, {"encoding", "base64"}, {"value", "aGk="}}, "hi");
  // The trailing comment makes twenty different texts out of one insert. Each appears in both
  // rounds, with nineteen others between, and its value tells text and round apart: text 3 stores
  // 30 and then 31. With the four statements before and the one after, the batch has 45.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20; ++i) {
      add(insert + " -- " + std::to_string(i), i * 10 + round, std::to_string(i * 10 + round));
    }
  }
  add(insert, 3, "3");
  EXPECT_EQ(ok("db_execute_batch", {{"statements", statements}}), Json(nullptr));
  EXPECT_EQ(raw->rows("SELECT CAST(v AS TEXT) FROM probe ORDER BY rowid"), expected);

  // A repeat that fails ends the batch and takes back every statement before it.
  raw->exec("DELETE FROM probe");
  const Json failing = {{{"sql", insert}, {"params", {"x"}}},
                        {{"sql", insert}, {"params", {"y"}}},
                        {{"sql", insert}, {"params", {"z", "extra"}}}};
  EXPECT_EQ(error_text(app.call("db_execute_batch", {{"statements", failing}})),
            "Batch execute failed: Wrong number of parameters passed to query. Got 2, needed 1");
  EXPECT_EQ(raw->scalar("SELECT COUNT(*) FROM probe"), "0");
}

// A text the batch keeps prepared follows the table it names when a statement of the same batch
// changes that table: after the table is made again with its columns in another order, and after
// it gains a column the text no longer fills. Both on the value road and on the text road.
TEST_F(StatementsTest, ARepeatedTextFollowsATableTheBatchChanges) {
  // No column list, so values go by position and the outcome depends on the table's layout at that
  // moment.
  const std::string insert = "INSERT INTO shifting VALUES (?, ?)";
  struct Case {
    std::vector<std::string> between;  // statements without parameters run between the inserts
    std::string answer;
    std::vector<std::vector<std::string>> rows;
  };
  // In the first case the new table has b before a, so ("second", "2") puts second in b and the
  // SELECT of a, b reads 2, second; with the old layout it would read second, 2. In the second
  // case two values no longer fill three columns. "(success: null)" is what error_text() gives for
  // an answer that is no error, here the null of a batch.
  const std::vector<Case> cases = {
      {{"DROP TABLE shifting", "CREATE TABLE shifting (b TEXT, a TEXT)"},
       "(success: null)",
       {{"2", "second"}}},
      {{"ALTER TABLE shifting ADD COLUMN c TEXT"},
       "Batch execute failed: table shifting has 3 columns but 2 values were supplied",
       {}},
  };
  for (const bool as_text : {false, true}) {
    for (const auto& c : cases) {
      raw->exec("DROP TABLE IF EXISTS shifting");
      raw->exec("CREATE TABLE shifting (a TEXT, b TEXT)");
      Json statements = Json::array({{{"sql", insert}, {"params", {"1", "first"}}}});
      for (const auto& sql : c.between)
        statements.push_back({{"sql", sql}, {"params", Json::array()}});
      statements.push_back({{"sql", insert}, {"params", {"second", "2"}}});
      const Json payload = {{"statements", statements}};
      const auto result =
          as_text ? app.call_message("db_execute_batch", R"({"cmd":"db_execute_batch","payload":)" +
                                                             payload.dump() + "}")
                  : app.call("db_execute_batch", payload);
      EXPECT_EQ(error_text(result), c.answer) << as_text << " " << c.between.front();
      if (result) {
        // Looks for second in either column, as the layout decides which one holds it. The row
        // with first went with the dropped table, so one row is left.
        EXPECT_EQ(raw->rows("SELECT a, b FROM shifting WHERE a = 'second' OR b = 'second'"),
                  c.rows);
        EXPECT_EQ(raw->scalar("SELECT COUNT(*) FROM shifting"), "1");
      } else {
        // Taken back whole: the first row too, and the table keeps its two columns.
        EXPECT_EQ(raw->scalar("SELECT COUNT(*) FROM shifting"), "0");
        // ALTER TABLE is part of the transaction in SQLite, so the added column goes with the
        // rollback.
        EXPECT_EQ(raw->scalar("SELECT COUNT(*) FROM pragma_table_info('shifting')"), "2");
      }
    }
  }
}

TEST_F(StatementsTest, AnEmptyBatchSucceeds) {
  EXPECT_EQ(ok("db_execute_batch", {{"statements", Json::array()}}), Json(nullptr));
}

TEST_F(StatementsTest, ForeignKeysOfTheSchemaAreNotEnforced) {
  // m2 names a conversation that does not exist and is accepted all the same.
  ok("db_execute_batch",
     {{"statements",
       {{{"sql", "INSERT INTO tenant_conversations (id, customer) VALUES ('c1', 'x')"},
         {"params", Json::array()}},
        {{"sql",
          "INSERT INTO tenant_messages (id, conversation_id, type) VALUES ('m1', 'c1', 't')"},
         {"params", Json::array()}},
        {{"sql",
          "INSERT INTO tenant_messages (id, conversation_id, type) VALUES ('m2', 'none', 't')"},
         {"params", Json::array()}}}}});
  // The schema's ON DELETE CASCADE would take m1 along with its conversation c1. With foreign keys
  // off the DELETE answers 1, and both messages stay.
  EXPECT_EQ(
      ok("db_execute", {{"sql", "DELETE FROM tenant_conversations"}, {"params", Json::array()}}),
      Json(1));
  EXPECT_EQ(raw->scalar("SELECT COUNT(*) FROM tenant_messages"), "2");
  EXPECT_EQ(ok("db_query_one", {{"sql", "PRAGMA foreign_keys"}, {"params", Json::array()}}),
            Json::parse(R"({"foreign_keys":0})"));
}

// A batch read from its payload text answers as the same batch read as a JSON value: the same
// rows stored with the same types, or the same refusal text.
TEST_F(StatementsTest, ABatchReadFromItsTextAnswersAsFromItsValue) {
  const std::string insert = "\"INSERT INTO probe (v) VALUES (?)\"";
  // Wraps a parameter list in a batch of one insert: one("1,2") would end in "params":[1,2]}]}.
  // insert brings its own quotes, since it is pasted into JSON text.
  const auto one = [&](const std::string& params) {
    return R"({"statements":[{"sql":)" + insert + R"(,"params":[)" + params + "]}]}";
  };
  // First come single values: escapes and a surrogate pair, integers at and just past the 64-bit
  // limits, fractions and exponents, nested values and wrappers. Then come wrong parameter counts,
  // unknown keys and keys in another order, blanks between the parts, and shapes that are no
  // batch. The last payload fails on its second statement, behind a first one that is sound, so
  // both roads must also take back alike.
  const std::vector<std::string> payloads = {
      one(R"("plain")"),
      one(R"("q\"b\\s\/\n\u00e9\ud83d\ude00", "\u5ba2\u6237")"),
      one("0"),
      one("-0"),
      one("-7"),
      one("9223372036854775807"),
      one("9223372036854775808"),
      one("18446744073709551616"),
      one("-9223372036854775809"),
      one("1.25"),
      one("-2e-3"),
      one("1e-400"),
      one("1E2"),
      one("true"),
      one("false"),
      one("null"),
      one(R"({"b":1,"a":[2,{"c":null}]})"),
      one("[1,\"x\"]"),
      one(R"({"__lumoDbParam":"string","encoding":"base64","value":"aGk="})"),
      one(R"({"__lumoDbParam":"string","encoding":"base64","value":"***"})"),
      one(R"("a","b")"),
      one(""),
      R"({"other":[{"x":{}}],"statements":[[)" + insert +
          R"(,["arr"]],)"
          R"({"note":1,"params":["obj"],"sql":)" +
          insert + "}]}",
      " {\n\t\"statements\" : [ { \"sql\" : " + insert + " , \"params\" : [ 1 , \"s\" ] } ] }\n",
      R"({"statements":[]})",
      R"({})",
      R"({"statements":null})",
      R"({"statements":{}})",
      R"({"statements":[5]})",
      R"({"statements":[{"sql":5,"params":[]}]})",
      R"({"statements":[{"sql":)" + insert + "}]}",
      R"({"statements":[{"params":[1]}]})",
      R"({"statements":[{"sql":)" + insert + R"(,"params":{}}]})",
      R"({"statements":[[)" + insert + R"(,[1],2]]})",
      R"({"statements":[[)" + insert + "]]}",
      R"j({"statements":[{"sql":"INSERT INTO nowhere VALUES (?)","params":[1]}]})j",
      R"({"statements":[{"sql":)" + insert + R"(,"params":[1]},{"sql":)" + insert +
          R"(,"params":[2,3]}]})",
  };
  // typeof and quote together tell the number 1 from the text '1', which the plain value read as
  // text would not.
  const std::string rows = "SELECT typeof(v), quote(v) FROM probe ORDER BY rowid";
  for (const auto& payload : payloads) {
    raw->exec("DELETE FROM probe");
    // There is no fixed answer here: the value road gives it. The table is emptied before each
    // road, so the rows of one cannot pass for the rows of the other.
    const auto by_value = app.call_with_value("db_execute_batch", Json::parse(payload));
    const auto stored_by_value = raw->rows(rows);
    raw->exec("DELETE FROM probe");
    const auto by_text = app.call_message(
        "db_execute_batch", R"({"cmd":"db_execute_batch","payload":)" + payload + "}");
    EXPECT_EQ(error_text(by_text), error_text(by_value)) << payload;
    EXPECT_EQ(raw->rows(rows), stored_by_value) << payload;
  }
}

// A parsed Json object keeps one entry for a key, so a repeat can be seen only while reading the
// text. It is tested inside a statement and at the top; the message goes on with the key's name,
// so only its start is compared.
TEST_F(StatementsTest, ARepeatedKeyInABatchIsRefusedOnTheTextRoad) {
  for (const char* payload : {R"({"statements":[{"sql":"x","sql":"y","params":[]}]})",
                              R"({"statements":[],"statements":[]})"}) {
    const auto refused = app.call_message(
        "db_execute_batch", std::string(R"({"cmd":"db_execute_batch","payload":)") + payload + "}");
    EXPECT_TRUE(error_text(refused).starts_with(
        "invalid args `statements` for command `db_execute_batch`: duplicate field `"))
        << error_text(refused);
  }
  EXPECT_EQ(raw->scalar("SELECT COUNT(*) FROM probe"), "0");
}

TEST(TextBatchReaderTest, TakesScalarParametersAndDeclinesTheRest) {
  const std::string text =
      R"({"statements":[{"sql":"A","params":[1,-2,2.5,"t\u00e9",true,null]},["B",[]]]})";
  // text is a named variable because the statements point into it, and it must outlive batch.
  const auto batch = read_text_batch(text);
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->statements.size(), 2u);
  EXPECT_EQ(batch->statements[0].sql, "A");
  EXPECT_EQ(batch->statements[1].sql, "B");
  EXPECT_EQ(batch->statements[1].param_count, 0u);
  const auto params = batch->params_of(batch->statements[0]);
  ASSERT_EQ(params.size(), 6u);
  EXPECT_EQ(params[0].integer, 1);
  EXPECT_EQ(params[1].integer, -2);
  EXPECT_EQ(params[2].real, 2.5);
  EXPECT_EQ(params[3].text(), "t\xC3\xA9");
  // true has become the integer 1, the same value that is stored for it in the file.
  EXPECT_EQ(params[4].integer, 1);
  EXPECT_EQ(params[5].kind, TextParam::Kind::Null);
  // Plain texts point into the payload; only an escaped one is copied.
  EXPECT_EQ(batch->statements[0].sql.data(), text.data() + text.find("\"A\"") + 1);
  EXPECT_EQ(batch->decoded.size(), 1u);
  // Declined are an object or an array as a parameter, a statement without params, an array of
  // three, a payload without statements, a payload that is no object, and text after the end. A
  // decline does not end the matter: the test of both roads above sends object parameters as text
  // and gets the same answer as from the value.
  for (const char* declined :
       {R"({"statements":[{"sql":"A","params":[{}]}]})", R"({"statements":[["A",[[]]]]})",
        R"({"statements":[{"sql":"A"}]})", R"({"statements":[["A",[],1]]})", R"({})", "[]",
        R"({"statements":[]} x)"}) {
    EXPECT_FALSE(read_text_batch(declined)) << declined;
  }
}

struct ArgsCase {
  const char* name;
  const char* command;
  const char* payload;
  const char* error;
};

// This fixture opens no account itself, unlike StatementsTest: an answer about the arguments shows
// that they are checked before a database is needed.
class ArgumentCheckTest : public ::testing::TestWithParam<ArgsCase> {
 protected:
  testing::TestApp app;
};

TEST_P(ArgumentCheckTest, RejectsBeforeTheBodyRuns) {
  EXPECT_EQ(error_text(app.call(GetParam().command, Json::parse(GetParam().payload))),
            GetParam().error);
}

// The message names the command's argument, so a key absent from one statement of a batch is
// reported under statements, with the field itself at the end. The array form must have exactly
// two entries: three and one are both refused, with different texts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentCheckTest,
    ::testing::Values(
        ArgsCase{
            "QueryWithoutParams", "db_query", R"({"sql":"SELECT 1"})",
            "invalid args `params` for command `db_query`: command db_query missing required key "
            "params"},
        ArgsCase{"QuerySqlNotText", "db_query", R"({"sql":1,"params":[]})",
                 "invalid args `sql` for command `db_query`: invalid type: integer `1`, expected a "
                 "string"},
        ArgsCase{"ExecuteParamsNotArray", "db_execute", R"({"sql":"x","params":{}})",
                 "invalid args `params` for command `db_execute`: invalid type: map, expected a "
                 "sequence"},
        ArgsCase{
            "BatchMissingParams", "db_execute_batch", R"({"statements":[{"sql":"x"}]})",
            "invalid args `statements` for command `db_execute_batch`: missing field `params`"},
        ArgsCase{"BatchMissingSql", "db_execute_batch", R"({"statements":[{"params":[]}]})",
                 "invalid args `statements` for command `db_execute_batch`: missing field `sql`"},
        ArgsCase{"BatchArrayTooLong", "db_execute_batch", R"({"statements":[["x",[],1]]})",
                 "invalid args `statements` for command `db_execute_batch`: invalid length 3, "
                 "expected fewer elements in array"},
        ArgsCase{"BatchArrayTooShort", "db_execute_batch", R"({"statements":[["x"]]})",
                 "invalid args `statements` for command `db_execute_batch`: invalid length 1, "
                 "expected struct BatchStatement with "
                 "2 elements"},
        ArgsCase{"BatchNotArray", "db_execute_batch", R"({"statements":{}})",
                 "invalid args `statements` for command `db_execute_batch`: invalid type: map, "
                 "expected a sequence"},
        ArgsCase{"InitIdNotText", "db_init", R"({"accountId":5})",
                 "invalid args `accountId` for command `db_init`: invalid type: integer `5`, "
                 "expected a string"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchStatementRecordTest, ReadsBothFormsAndIgnoresOtherKeys) {
  // Both forms, the object and the array in the order sql, params, must give this same record; the
  // key x of the object is ignored.
  const BatchStatement expected{"INSERT INTO t VALUES (?)", {Json(1)}};
  EXPECT_EQ(record::read<BatchStatement>(
                Json::parse(R"j({"sql":"INSERT INTO t VALUES (?)","params":[1],"x":0})j")),
            expected);
  EXPECT_EQ(record::read<BatchStatement>(Json::parse(R"j(["INSERT INTO t VALUES (?)",[1]])j")),
            expected);
  Json written = expected;
  EXPECT_EQ(record::read<BatchStatement>(written), expected);
  // null is not taken for an empty list.
  EXPECT_EQ(record::read<BatchStatement>(Json::parse(R"({"sql":"x","params":null})")).error(),
            "invalid type: null, expected a sequence");
}

}  // namespace
}  // namespace lumo::db
