/*
 * Checks how text parameters become numbers, window pointers, flags, plain text and camera stage
 * frames. Each reader is run over a table of accepted and refused spellings, with an empty
 * optional for refused input; the frames reader returns an error text instead. The tables also fix
 * where the readers differ, such as hexadecimal being a number but not a window pointer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "protocol/params.h"

namespace {

using namespace lumo::call_core::protocol;

TEST(NumberParameter, ReadsWholeTextAsCLocaleStrtod) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  // The whole text must be used up, so "12px" and "1 " fail. Leading blanks are refused too,
  // although strtod itself would skip them. The comma row holds whatever the locale's decimal sign
  // is.
  const Case cases[] = {
      {"1e1", 10.0},
      {"12.5", 12.5},
      {"0x10", 16.0},
      {"+5", 5.0},
      {"-5", -5.0},
      {"-0", 0.0},
      {".5", 0.5},
      {"18446744073709551616", 18446744073709551616.0},
      {"inf", std::numeric_limits<double>::infinity()},
      {"-Infinity", -std::numeric_limits<double>::infinity()},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"12px", std::nullopt},
      {"", std::nullopt},
      {"1,5", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_number(c.text), c.expected) << '"' << c.text << '"';
  }
  // NaN is unequal to itself, so it cannot stand in the table above.
  EXPECT_TRUE(std::isnan(*parse_number("nan")));
  EXPECT_TRUE(std::isnan(*parse_number("NaN")));
  // The literal is split so that the 2 is not read as part of the octal escape, and the length 3
  // keeps the zero byte. Parsing must not stop there and return 1.
  EXPECT_EQ(parse_number(std::string("1\0"
                                     "2",
                                     3)),
            std::nullopt);
}

TEST(WindowPointerParameter, ReadsUnsignedDecimalOf64Bits) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> expected;
  };
  // Only decimal digits with an optional sign pass. A minus is accepted when the value is zero, so
  // "-000" is 0 and "-5" is refused. The largest value is 2^64 - 1; one more is refused and not
  // wrapped round to 0.
  const Case cases[] = {
      {"140737488355328", 140737488355328ULL},
      {"+5", 5},
      {"-0", 0},
      {"-000", 0},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},  // 2^64
      {"-5", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"0x10", std::nullopt},
      {"1e1", std::nullopt},
      {" 1", std::nullopt},
      {"12px", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_window_pointer(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(FlagParameter, RequiredFlagIsExactlyTrueOrFalse) {
  struct Case {
    std::optional<std::string> value;
    std::optional<bool> required;
    bool optional_on;
  };
  // Bad text and a missing key look alike to both readers: the required one returns nothing, so
  // the caller can report it, and the optional one counts them as off.
  const Case cases[] = {
      {"true", true, true},           {"false", false, false},
      {"TRUE", std::nullopt, false},  {"True", std::nullopt, false},
      {"1", std::nullopt, false},     {"", std::nullopt, false},
      {" true", std::nullopt, false}, {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    Params params;
    if (c.value) {
      params["enabled"] = *c.value;
    }
    EXPECT_EQ(read_flag(params, "enabled"), c.required) << c.value.value_or("<absent>");
    EXPECT_EQ(read_optional_flag(params, "enabled"), c.optional_on);
  }
}

TEST(TextParameter, KeepsEmptyTextAsPresent) {
  // An empty value is still a value; only a missing key reads as absent.
  EXPECT_EQ(read_text({{"token", ""}}, "token"), std::optional<std::string>(""));
  EXPECT_EQ(read_text({}, "token"), std::nullopt);
}

TEST(FramesParameter, MissingKeyIsEmptyListAndOneBadElementRejectsAll) {
  EXPECT_EQ(read_camera_stage_frames({})->size(), 0u);
  const std::string good =
      R"({"participantIdentity":"a","x":1,"y":2,"width":3,"height":4,"viewportWidth":5,)"
      R"("viewportHeight":6,"mirrored":false,"displayName":"A","showDisplayName":true,)"
      R"("isSpeaking":false,"isSharingScreen":false,"recordingActive":false})";
  auto read = read_camera_stage_frames({{"frames", "[" + good + "]"}});
  ASSERT_TRUE(read.has_value()) << read.error();
  // The microphone state is the one field left out of the sample, and leaving it out is allowed.
  EXPECT_EQ(read->at(0).microphoneEnabled, std::nullopt);
  EXPECT_EQ(read->at(0).height, 4.0);

  std::string bad = good;
  // The 5 is the length of the replaced text, quotes included, as is the 16 further down. The
  // number turns into a quoted string, which the reader must not convert.
  bad.replace(bad.find(R"("x":1)"), 5, R"("x":"1")");
  // The good element comes first, so a reader that kept what it had read so far would be caught.
  const auto rejected = read_camera_stage_frames({{"frames", "[" + good + "," + bad + "]"}});
  ASSERT_FALSE(rejected.has_value());
  EXPECT_FALSE(rejected.error().empty());

  std::string text_flag = good;
  text_flag.replace(text_flag.find(R"("mirrored":false)"), 16, R"("mirrored":"true")");
  EXPECT_FALSE(read_camera_stage_frames({{"frames", "[" + text_flag + "]"}}).has_value());
  // Valid JSON that is not an array is refused just like broken JSON.
  EXPECT_FALSE(read_camera_stage_frames({{"frames", "{}"}}).has_value());
  EXPECT_FALSE(read_camera_stage_frames({{"frames", "not json"}}).has_value());
}

}  // namespace
