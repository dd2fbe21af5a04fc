/*
 * Holds the JSON scanner to the verdicts of the bounded parser. One helper runs both on the same
 * text and compares acceptance, kind of error, repeated keys and whether the outermost value is an
 * object; edge texts, numbers near the largest double, random edits and long strings go through
 * it. Further cases check the spans of members, the limits, and a cursor that reads or skips
 * single values.
 */
#include <gtest/gtest.h>

#include <random>

#include "lumo/record/bounded_parse.h"
#include "lumo/record/json_scan.h"

namespace lumo::record {
namespace {

constexpr ParseLimits kScanLimits{.max_bytes = 1 << 20, .max_depth = 8, .path_depth = 2};

// The scan must accept exactly what the bounded parse accepts, refuse with the same kind of
// error, and report the same repeated keys.
void expect_same_verdict(const std::string& text) {
  const auto parsed = parse_bounded(text, kScanLimits);
  const auto scanned = scan_bounded(text, kScanLimits);
  // A fatal assertion leaves only this helper, so a caller's loop goes on unless it asks
  // HasFailure. When the verdicts differ, the message prints the error of the side that refused.
  ASSERT_EQ(bool(parsed), bool(scanned)) << "text: " << text << "\n"
                                         << (parsed ? scanned.error() : parsed.error());
  if (!parsed) {
    // Only the prefix is compared, which separates syntax errors from broken limits; byte
    // positions and later wording may differ.
    EXPECT_EQ(parsed.error().starts_with("invalid JSON"),
              scanned.error().starts_with("invalid JSON"))
        << text << ": " << parsed.error() << " / " << scanned.error();
    return;
  }
  EXPECT_EQ(parsed->repeated, scanned->repeated) << text;
  EXPECT_EQ(parsed->value.is_object(), scanned->is_object) << text;
}

TEST(JsonScan, AgreesWithTheBoundedParseOnEdgeTexts) {
  // Texts with NUL bytes pass an explicit length, because a string made from a bare literal would
  // stop at the first one. The bracket texts hold eight and nine levels, on both sides of
  // max_depth.
  const std::vector<std::string> texts = {
      "", " ", "{}", "[]", "{ }", "[ ]", "{,}", "[,]", "[1,]", "[1 2]", R"({"a":1,})", R"({"a" 1})",
      R"({a:1})", "nul", "null", "nullx", "true", "tru", "false", "1 2", "01", "-", "-0", "-01",
      "1.", ".5", "1e", "1e+", "1E-2", "+1", "0x10", "1.5e308", "1e309", "-1e309", "1e-400",
      "18446744073709551615", "18446744073709551616", "-9223372036854775808",
      "-9223372036854775809", "123456789012345678901234567890", "\"\\ud800\"", "\"\\udc00\"",
      "\"\\ud83d\\ude00\"", "\"\\ud83d\\u0041\"", "\"\\ud83d\"", "\"\\u00e9\"", "\"\\u0000\"",
      "\"\\x\"", "\"\\", "\"abc", "\"a\tb\"", "\"a\x7f b\"", "\"\xC3\xA9\"", "\"\xC0\xAF\"",
      "\"\xE0\x80\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xF0\x9F\x98\x80\"",
      "\"\xE5\xAE\xA2\"", "\"\xE5\xAE\"", "\"\x80\"", "\"\xFF\"", "\xEF\xBB\xBF{}", "\xEF\xBB{}",
      "\xEF{}", "{}\xEF\xBB\xBF", " \xEF\xBB\xBF{}", std::string("[1,\0]", 5),
      std::string("\"a\0b\"", 5),
      // A NUL byte ends the text for nlohmann's lexer: what follows it is never read.
      std::string("\"{\"\0\0cc", 7), std::string("{}\0[", 4), std::string("\0", 1),
      "[[[[[[[[1]]]]]]]]", "[[[[[[[[[1]]]]]]]]]",
      R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":{"h":1}}}}}}}})", R"({"a":1,"a":2})",
      R"({"a":{"b":1,"b":2},"c":[{"d":0,"d":1},{"d":2,"d":3}]})",
      R"({"p":{"q":{"r":{"s":1,"s":2}}},"p":{}})", R"([{"x":1,"x":1},{"x":2,"x":2}])",
      R"({"\u0061":1,"a":2})", "\t{\r\n\"k\" : [ true , false , null ] }\n"};
  for (const auto& text : texts)
    expect_same_verdict(text);
}

// A number is judged by its value only where it could overflow a double: long integer parts
// and exponents, around the point where a double ends.
TEST(JsonScan, AgreesOnNumbersAroundTheLargestDouble) {
  // The number of digits alone cannot decide: 309 nines overflow a double, while one309, also 309
  // digits long, is 1e308 and fits.
  const std::string nines308(308, '9');
  const std::string nines309(309, '9');
  const std::string one309 = "1" + std::string(308, '0');
  const std::string big310 = "2" + std::string(309, '0');
  // The largest double is about 1.7976931348623157e308; the same digits ending in 9 round to
  // infinity. "0.0000001e310" has an exponent past the range but a value of 1e303, which fits.
  const std::vector<std::string> numbers = {nines308,
                                            nines309,
                                            one309,
                                            big310,
                                            "-" + nines309,
                                            "-" + big310,
                                            nines308 + ".99",
                                            nines309 + ".5",
                                            one309 + ".0",
                                            "1.7976931348623157e308",
                                            "1.7976931348623159e308",
                                            "0.0000001e310",
                                            "-0." + nines309,
                                            "17976931348623157" + std::string(292, '0'),
                                            "17976931348623159" + std::string(292, '0')};
  for (const auto& number : numbers) {
    expect_same_verdict(number);
    expect_same_verdict("[" + number + "]");
  }
}

TEST(JsonScan, AgreesWithTheBoundedParseOnMutatedTexts) {
  // The text nests eight levels, exactly max_depth: the root, payload, statements, a statement,
  // params, and the three containers around "b". An inserted bracket can therefore break the depth
  // limit as well as the grammar.
  const std::string seed =
      R"j({"cmd":"db_execute_batch","key":"k\u00e9","payload":{"statements":[{"sql":"INSERT )j"
      R"j(INTO t VALUES (?, ?)","params":[1,-2.5e3,"x\n",true,null,{"a":[1,{"b":2}]}]},)j"
      "[\"S\",[18446744073709551615,\"\xE5\xAE\xA2\"]]],\"sql\":\"a\",\"sql\":\"b\"}}";
  // Unedited, the text is valid and repeats "sql" in payload, so this first call also compares a
  // list that is not empty.
  expect_same_verdict(seed);
  // Mixes JSON punctuation, the letters of the literals and lone UTF-8 bytes, so that edits tend
  // to hit the grammar. NUL is added separately because the literal would end there.
  std::string alphabet = "{}[]:,\"\\0123456789-+.eEtrufalsn u\x80\xC3\xA9\xED\xF4\xEF";
  alphabet.push_back('\0');
  // A fixed seed gives the same edits on each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  for (int round = 0; round < 8000; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      // At most three bytes are erased from a far longer text, so the size is not zero here.
      const std::size_t at = random() % text.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          text.erase(at, 1);
          break;
      }
    }
    expect_same_verdict(text);
    // Stops at the first disagreement; otherwise thousands of rounds could each report one.
    if (testing::Test::HasFailure())
      return;
  }
}

// Long strings are checked many bytes at a time: a special byte at any offset must still count.
TEST(JsonScan, AgreesOnEveryOffsetOfALongString) {
  for (const char special : {'"', '\\', '\x01', '\x1F', '\x7F', '\x80', '\xC3', '\xFF', ' '}) {
    // Forty bytes exceed a block of 8, 16 or 32, so the special byte also falls into what is left
    // after whole blocks. At offset 39 a backslash escapes the closing quote and leaves the string
    // open.
    for (std::size_t at = 0; at < 40; ++at) {
      std::string inside(40, 'a');
      inside[at] = special;
      expect_same_verdict("[\"" + inside + "\"]");
      if (testing::Test::HasFailure())
        return;
    }
  }
}

TEST(JsonScan, MembersOfTheOutermostObjectAreSpansOfTheText) {
  // The spaces are deliberate input: the value of "payload" must end at its brace and not take in
  // the blank before the comma. Values keep their quotes, keys do not.
  const std::string text = R"( {"cmd" : "x", "payload":{"a":[1,2]} ,"n":-1.5,"e":{}} )";
  auto scanned = scan_bounded(text, kScanLimits);
  ASSERT_TRUE(scanned) << scanned.error();
  ASSERT_EQ(scanned->members.size(), 4u);
  EXPECT_EQ(scanned->members[0].key, "cmd");
  EXPECT_EQ(scanned->members[0].value, R"("x")");
  EXPECT_EQ(scanned->members[1].key, "payload");
  EXPECT_EQ(scanned->members[1].value, R"({"a":[1,2]})");
  EXPECT_EQ(scanned->members[2].value, "-1.5");
  EXPECT_EQ(scanned->members[3].value, "{}");
  EXPECT_TRUE(scan_bounded("[1]", kScanLimits)->members.empty());
}

TEST(JsonScan, KeepsTheBoundedParseLimitsAndTexts) {
  // Blanks alone are invalid JSON too, so getting the size message shows that the size is checked
  // first.
  EXPECT_EQ(scan_bounded(std::string(100, ' '), {.max_bytes = 64, .max_depth = 8}).error(),
            "JSON text of 100 bytes is over the limit of 64 bytes");
  // Both halves together make 2000000 bytes, below the 4194304 allowed, which leaves depth as the
  // reason for refusal.
  const std::size_t deep = 1'000'000;
  EXPECT_EQ(scan_bounded(std::string(deep, '[') + std::string(deep, ']'),
                         {.max_bytes = 4 << 20, .max_depth = 8})
                .error(),
            "JSON nested deeper than 8 levels");
  // The first fault in the text decides, as in the parse.
  EXPECT_EQ(scan_bounded("[[[[[[[[[x", kScanLimits).error(), "JSON nested deeper than 8 levels");
  EXPECT_TRUE(
      scan_bounded("[x,[[[[[[[[[", kScanLimits).error().starts_with("invalid JSON at byte "));
}

TEST(JsonCursor, ReadsValuesAsNlohmannDoes) {
  // Covers the edges of the integer types: 18446744073709551616 is one above the unsigned range
  // and -9223372036854775809 one below the signed range, so nlohmann reads both as floats. It
  // keeps "-0" as a signed integer and "0" as an unsigned one.
  const std::string text =
      R"(["plain","esc\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00",0,-0,-7,9223372036854775807,)"
      R"(18446744073709551615,18446744073709551616,-9223372036854775809,1.25,-2e-3,1e-400])";
  const auto expected = lumo::Json::parse(text);
  JsonCursor cursor(text);
  ASSERT_TRUE(cursor.eat('['));
  std::string decoded;
  std::string_view view;
  ASSERT_TRUE(cursor.string_view(view, decoded));
  EXPECT_EQ(view, "plain");
  EXPECT_NE(view.data(), decoded.data()) << "an unescaped string is not copied";
  ASSERT_TRUE(cursor.eat(','));
  ASSERT_TRUE(cursor.string(decoded));
  EXPECT_EQ(decoded, expected[1].get<std::string>());
  // Elements 0 and 1 were the strings read above; each remaining element is a number after a
  // comma.
  for (std::size_t i = 2; i < expected.size(); ++i) {
    ASSERT_TRUE(cursor.eat(','));
    JsonNumber number;
    ASSERT_TRUE(cursor.number(number)) << i;
    const auto& want = expected[i];
    switch (number.kind) {
      case JsonNumber::Kind::Integer:
        // is_number_integer() is true for unsigned values as well, so the second test is what
        // tells the two kinds apart.
        EXPECT_TRUE(want.is_number_integer() && !want.is_number_unsigned()) << i;
        EXPECT_EQ(number.integer, want.get<std::int64_t>()) << i;
        break;
      case JsonNumber::Kind::Unsigned:
        EXPECT_TRUE(want.is_number_unsigned()) << i;
        EXPECT_EQ(number.unsigned_integer, want.get<std::uint64_t>()) << i;
        break;
      case JsonNumber::Kind::Float:
        EXPECT_TRUE(want.is_number_float()) << i;
        // Compared exactly, so both readers must round alike; 1e-400 is too small for a double and
        // becomes 0.
        EXPECT_EQ(number.real, want.get<double>()) << i;
        break;
    }
  }
  EXPECT_TRUE(cursor.eat(']'));
  EXPECT_TRUE(cursor.at_end());
}

TEST(JsonCursor, SkipsOneValueWithinItsDepth) {
  // The value uses all three levels: object, array, inner object. The brace inside the string "}"
  // must not close anything, and the cursor has to stop right at the comma.
  JsonCursor cursor(R"({"a":[1,{"b":"}"}]},2)");
  ASSERT_TRUE(cursor.skip_value(3));
  EXPECT_TRUE(cursor.eat(','));
  // Three nested arrays against a depth of 2, so this refusal comes from the limit; the next text
  // is refused for its syntax, well within its depth.
  JsonCursor shallow(R"([[[1]]])");
  EXPECT_FALSE(shallow.skip_value(2));
  JsonCursor broken(R"([1,})");
  EXPECT_FALSE(broken.skip_value(8));
}

}  // namespace
}  // namespace lumo::record
