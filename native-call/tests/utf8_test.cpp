/*
 * Checks that sanitize_utf8 keeps well-formed text, puts one U+FFFD in place of each broken piece,
 * and yields text that is_valid_utf8 accepts.
 */
#include <gtest/gtest.h>

#include "protocol/utf8.h"

namespace {

using lumo::call_core::protocol::is_valid_utf8;
using lumo::call_core::protocol::sanitize_utf8;

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Sanitize, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // A truncated E4 B8 is one piece, but A0 cannot follow ED, so ED A0 80 is three. The literal is
  // split after \xFF because the hex escape would otherwise take in the b.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},  // 中文 stays
      {"a\xFF"
       "b",
       "a" + kFffd + "b"},
      {"\xC0\xAF", kFffd + kFffd},  // overlong: two subparts
      {"\xE4\xB8", kFffd},          // truncated three-byte sequence
      {"\xE4\xB8"
       "x",
       kFffd + "x"},
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},             // emoji stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_utf8(c.input), c.expected) << c.input;
    EXPECT_TRUE(is_valid_utf8(sanitize_utf8(c.input)));
  }
  // Shows that the validity check can refuse, which the loop above relies on.
  EXPECT_FALSE(is_valid_utf8("a\xFF"));
}

}  // namespace
