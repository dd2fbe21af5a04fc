/*
 * Pins down how JSON values are turned into typed C++ values and, above all, the exact wording of
 * each error. The Statement cases go through read_statement, which builds a RecordReader over the
 * value, pulls out the fields and then asks finish whether everything fitted. The later tests call
 * read, read_variant and parse_rejecting_duplicates directly. Failures come back as results
 * holding a message, so a changed word in a message fails a test here.
 */
#include <gtest/gtest.h>

#include "lumo/record/reader.h"

namespace lumo::record {
namespace {

struct Statement {
  std::string sql;
  std::vector<Json> params;
  std::optional<std::uint32_t> limit;
};

// Fields are read without a check after each one; a failed read is reported by finish, so the
// Statement must not be used before finish has succeeded.
Result<Statement> read_statement(const Json& value) {
  // The order of the names is also the order of the elements when the record comes as an array:
  // ["select 1", [], 5] gives sql, params and limit 5.
  RecordReader r(value, "Statement", {"sql", "params", "limit"});
  // Braced initialisation evaluates left to right, so sql is read before params and its error is
  // the first one recorded.
  Statement s{r.field<std::string>("sql"), r.field<std::vector<Json>>("params"),
              r.field<std::optional<std::uint32_t>>("limit")};
  if (auto done = r.finish(); !done)
    return fail(done.error());
  return s;
}

struct ReadCase {
  const char* json;
  const char* error;  // nullptr when the read succeeds
};

class StatementReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(StatementReadTest, AnswersLikeSerde) {
  const auto& c = GetParam();
  auto read = read_statement(Json::parse(c.json));
  if (c.error == nullptr) {
    EXPECT_TRUE(read.has_value()) << read.error();
  } else {
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatementReadTest,
    testing::Values(
        ReadCase{R"({"sql":"select 1","params":[]})", nullptr},
        ReadCase{R"({"sql":"select 1","params":[],"limit":null,"extra":1})", nullptr},
        ReadCase{R"(["select 1", [], 5])", nullptr},
        ReadCase{R"({"params":[]})", "missing field `sql`"},
        ReadCase{R"({"sql":"x"})", "missing field `params`"},
        ReadCase{R"({"sql":1,"params":[]})", "invalid type: integer `1`, expected a string"},
        ReadCase{R"({"sql":null,"params":[]})", "invalid type: null, expected a string"},
        ReadCase{R"({"sql":"x","params":{}})", "invalid type: map, expected a sequence"},
        ReadCase{R"({"sql":"x","params":[],"limit":-1})",
                 "invalid value: integer `-1`, expected u32"},
        ReadCase{R"({"sql":"x","params":[],"limit":4294967296})",
                 "invalid value: integer `4294967296`, expected u32"},
        ReadCase{R"({"sql":"x","params":[],"limit":1.5})",
                 "invalid type: floating point `1.5`, expected u32"},
        ReadCase{R"(["x"])", "invalid length 1, expected struct Statement with 3 elements"},
        ReadCase{R"(["x", [], 1, 2])", "invalid length 4, expected fewer elements in array"},
        ReadCase{R"("x")", "invalid type: string \"x\", expected struct Statement"},
        ReadCase{R"(true)", "invalid type: boolean `true`, expected struct Statement"}));

// Two things are wrong here: sql has the wrong type and params is missing. Only the error of sql,
// which is read first, may come out.
TEST(RecordReaderTest, KeepsTheFirstError) {
  auto read = read_statement(Json::parse(R"({"sql":false})"));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "invalid type: boolean `false`, expected a string");
}

TEST(RecordReaderTest, PrimitiveRanges) {
  EXPECT_EQ(*read<std::uint64_t>(Json::parse("18446744073709551615")), UINT64_MAX);
  // 2147483648 is one more than the largest 32-bit signed value, 2147483647, so it is an invalid
  // value rather than an invalid type.
  EXPECT_EQ(read<std::int32_t>(Json(2147483648LL)).error(),
            "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(*read<std::int64_t>(Json(-5)), -5);
  EXPECT_EQ(*read<double>(Json(3)), 3.0);
  EXPECT_EQ(read<double>(Json("3")).error(), "invalid type: string \"3\", expected f64");
  EXPECT_EQ(read<bool>(Json(3.0)).error(),
            "invalid type: floating point `3.0`, expected a boolean");
  // Null is a successful read of an empty optional: the arrow passes through the result, and
  // has_value asks the optional inside it.
  EXPECT_FALSE(read<std::optional<std::string>>(Json(nullptr))->has_value());
}

TEST(RecordReaderTest, Variants) {
  const std::vector<std::string_view> two{"audio", "video"};
  // The answer is the position in the list of names, so "video" gives 1. Matching is
  // case-sensitive, as the next check shows.
  EXPECT_EQ(*read_variant(Json("video"), two), 1u);
  EXPECT_EQ(read_variant(Json("Video"), two).error(),
            "unknown variant `Video`, expected `audio` or `video`");
  // The wording depends on how many names there are: one stands alone, two are joined by "or",
  // three are listed after "one of".
  EXPECT_EQ(read_variant(Json("x"), {"a", "b", "c"}).error(),
            "unknown variant `x`, expected one of `a`, `b`, `c`");
  EXPECT_EQ(read_variant(Json("x"), {"a"}).error(), "unknown variant `x`, expected `a`");
}

// Repeats have to be caught while the text is parsed, because a finished Json object holds one
// value per key.
TEST(RecordReaderTest, DuplicateKeysInText) {
  EXPECT_EQ(parse_rejecting_duplicates(R"({"a":1,"a":2})").error(), "duplicate field `a`");
  EXPECT_EQ(parse_rejecting_duplicates(R"({"a":{"b":1,"b":2}})").error(), "duplicate field `b`");
  // The same key in sibling objects is not a duplicate.
  EXPECT_TRUE(parse_rejecting_duplicates(R"([{"a":1},{"a":2}])").has_value());
  EXPECT_TRUE(parse_rejecting_duplicates(R"({"a":{"a":1},"b":{"a":2}})").has_value());
  EXPECT_FALSE(parse_rejecting_duplicates("{").has_value());
}

}  // namespace
}  // namespace lumo::record
