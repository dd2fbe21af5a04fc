/*
 * Checks base64 in both directions against a table, then requires the decoder to refuse texts that
 * are not canonical and to name the fault in exact words.
 */
#include "lumo/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace lumo {
namespace {

struct Base64Case {
  // A std::string can hold NUL bytes; the case 00 FF 10 passes its length, 3, because a bare
  // literal would end at the first byte.
  std::string bytes;
  std::string text;
};

class Base64RoundTripTest : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64RoundTripTest, EncodesAndDecodes) {
  EXPECT_EQ(base64_encode(GetParam().bytes), GetParam().text);
  auto decoded = base64_decode(GetParam().text);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(*decoded, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64RoundTripTest,
                         ::testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="},
                                           Base64Case{"fo", "Zm8="}, Base64Case{"foo", "Zm9v"},
                                           Base64Case{"foob", "Zm9vYg=="},
                                           Base64Case{std::string("\x00\xff\x10", 3), "AP8Q"},
                                           Base64Case{"\xfb\xff", "+/8="}));

TEST(Base64DecodeTest, RefusesWhatIsNotCanonical) {
  // "Zh==" has a plausible shape but stray bits: "h" is 33, binary 100001, and its low four bits
  // must be zero when one byte is encoded. "Zg==" ends in 100000 and is accepted.
  for (const char* text :
       {"Zg",      "Zg=",    "Zm8",        "Zg===",    "Z===",     "====",     "Zh==",
        "Zm9=",    "Zm 9v",  "Zm9v\n",     "Zm-v",     "Zm_v",     "Zg==Zg==", "=Zg=",
        "Zm9vYg=", "Zm9vYg", "Zm9v\nYg==", "Zm9vYh==", "Zm=vYg==", "Zm9vY===", "!!!!"}) {
    EXPECT_FALSE(base64_decode(text)) << text;
  }
}

TEST(Base64DecodeTest, NamesWhatIsWrong) {
  EXPECT_EQ(base64_decode("Zg=").error(), "Invalid input length");
  EXPECT_EQ(base64_decode("Zm=vYg==").error(), "Invalid padding");
  // Symbols are reported as decimal byte values with offsets from zero: "!" is 33 and "h" is 104.
  EXPECT_EQ(base64_decode("Zm!v").error(), "Invalid symbol 33, offset 2.");
  EXPECT_EQ(base64_decode("Zh==").error(), "Invalid last symbol 104, offset 1.");
}

}  // namespace
}  // namespace lumo
