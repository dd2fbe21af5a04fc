/*
 * Fixes the behaviour of the bounded JSON parser: values match those of lumo::Json, limits on size
 * and depth give exact messages, malformed text is refused, and repeated keys are listed with
 * their paths. Most cases share one set of limits; others pass their own to reach a particular
 * limit.
 */
#include <gtest/gtest.h>

#include "lumo/record/bounded_parse.h"

namespace lumo::record {
namespace {

constexpr ParseLimits kLimits{.max_bytes = 1 << 20, .max_depth = 8, .path_depth = 2};

TEST(BoundedParse, ParsesOrdinaryValues) {
  // 18446744073709551615 is the largest 64-bit unsigned value; reading it as a double would lose
  // digits.
  auto parsed =
      parse_bounded(R"({"a":[1,-2,3.5,"x",true,null,{"b":{}}],"c":18446744073709551615})", kLimits);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(
      parsed->value,
      lumo::Json::parse(R"({"a":[1,-2,3.5,"x",true,null,{"b":{}}],"c":18446744073709551615})"));
  EXPECT_TRUE(parsed->repeated.empty());
  EXPECT_EQ(parse_bounded("42", kLimits)->value, 42);
}

TEST(BoundedParse, RefusesTextOverTheSizeLimitBeforeParsing) {
  // 100 letters and two quotes make the 102 bytes named in the message.
  const std::string text = "\"" + std::string(100, 'x') + "\"";
  auto parsed = parse_bounded(text, {.max_bytes = 64, .max_depth = 8});
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "JSON text of 102 bytes is over the limit of 64 bytes");
}

TEST(BoundedParse, NestingIsBoundedWithoutRecursion) {
  // Deep enough to overflow any recursive parser or copy; refused at the ninth level.
  const std::size_t deep = 1'000'000;
  // Two million bytes stay under 4 << 20, which is 4194304, so depth is what refuses this text and
  // not size.
  const std::string arrays = std::string(deep, '[') + std::string(deep, ']');
  auto parsed = parse_bounded(arrays, {.max_bytes = 4 << 20, .max_depth = 8});
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "JSON nested deeper than 8 levels");

  std::string objects;
  for (int i = 0; i < 9; ++i)
    objects += R"({"k":)";
  objects += "1" + std::string(9, '}');
  EXPECT_EQ(parse_bounded(objects, kLimits).error(), "JSON nested deeper than 8 levels");
  // Drops the five characters of the first {"k": and the last brace: 55 characters become 49,
  // still balanced.
  objects = objects.substr(5, objects.size() - 6);  // eight levels
  EXPECT_TRUE(parse_bounded(objects, kLimits));
}

TEST(BoundedParse, MalformedTextIsAnError) {
  // The last text is an escaped high surrogate without its low half.
  for (const char* text : {"", "{", "[1,]", R"({"a" 1})", "nul", "1 2", "\"\\ud800\""}) {
    auto parsed = parse_bounded(text, kLimits);
    ASSERT_FALSE(parsed) << text;
    EXPECT_TRUE(parsed.error().starts_with("invalid JSON at byte ")) << parsed.error();
  }
}

TEST(BoundedParse, RepeatedKeysStayVisibleWithTheirPath) {
  auto parsed = parse_bounded(
      R"({"cmd":"x","cmd":"y","payload":{"sql":"a","sql":"b","request":{"headers":{"h":1,"h":2}},)"
      R"("statements":[{"sql":1},{"sql":2,"sql":3}]},"other":{"a":{"b":[{"c":0,"c":0}]}}})",
      kLimits);
  ASSERT_TRUE(parsed) << parsed.error();
  // Paths stop at path_depth, 2: "h" lies in payload, request, headers, but only the first two
  // steps are listed. The order follows the text.
  const std::vector<RepeatedKey> expected = {
      {{}, "cmd"},
      {{"payload"}, "sql"},
      {{"payload", "request"}, "h"},
      {{"payload", "statements"}, "sql"},
      {{"other", "a"}, "c"},
  };
  EXPECT_EQ(parsed->repeated, expected);
  // The value keeps the last one; one entry per place however often a key repeats.
  EXPECT_EQ(parsed->value["payload"]["sql"], "b");
  auto many = parse_bounded(R"({"a":1,"a":2,"a":3,"b":[{"a":1,"a":1},{"a":1,"a":1}]})", kLimits);
  ASSERT_TRUE(many);
  // Array positions appear in paths as decimal strings. The two objects in "b" are separate places
  // and get an entry each, while the threefold "a" at the top gets one.
  EXPECT_EQ(many->repeated,
            (std::vector<RepeatedKey>{{{}, "a"}, {{"b", "0"}, "a"}, {{"b", "1"}, "a"}}));
}

}  // namespace
}  // namespace lumo::record
