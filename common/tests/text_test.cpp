/*
 * Checks the text helpers on raw bytes: UTF-8 validation and decoding, trimming, ASCII lowering,
 * percent decoding and the shortening of file names for display. Most tests are tables of input
 * and expected output, and many inputs are deliberately malformed, because these helpers must give
 * a defined answer for broken bytes instead of failing. Strings are compared byte for byte, so
 * lengths and offsets count bytes and not characters.
 */
#include "lumo/text.h"

#include <gtest/gtest.h>

#include "lumo/file_name.h"

#include <string>
#include <utility>

namespace lumo::text {
namespace {

TEST(Utf8Test, Validation) {
  for (const char* good : {"", "plain", "\xE4\xBD\xA0\xE5\xA5\xBD", "\xF0\x9F\x98\x80"})
    EXPECT_TRUE(is_valid_utf8(good)) << good;
  // In order: a byte that never occurs in UTF-8, an overlong form, a character cut short, a
  // surrogate, a value above U+10FFFF, and a continuation byte with no lead byte.
  for (const char* bad :
       {"\xFF", "\xC0\x80", "\xE4\xBD", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\x80"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

// Each case: bytes, decoded by maximal invalid subparts, decoded byte by byte.
TEST(Utf8Test, LossyDecoding) {
  // The two decoders differ only on a valid beginning that breaks off. E8 AA could start a
  // three-byte character, so it is one subpart and gives one U+FFFD, but two when counted by byte.
  // ED A0 80 gives three either way, since A0 may not follow ED.
  struct Case {
    std::string bytes;
    std::string subparts;
    std::string per_byte;
  };
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"語言", "語言", "語言"},
      {"\xFF", "\uFFFD", "\uFFFD"},
      {"ok\xFF\xFE!", "ok\uFFFD\uFFFD!", "ok\uFFFD\uFFFD!"},
      {"a\xE8\xAA", "a\uFFFD", "a\uFFFD\uFFFD"},  // cut short
      {"\xE8\xAA"
       "b",
       "\uFFFD"
       "b",
       "\uFFFD\uFFFD"
       "b"},
      {"\xE6\xA1", "\uFFFD", "\uFFFD\uFFFD"},
      {"\xC0\xAF", "\uFFFD\uFFFD", "\uFFFD\uFFFD"},                  // overlong form
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"caf\xC3\xA9 \xFF!", "caf\xC3\xA9 \uFFFD!", "caf\xC3\xA9 \uFFFD!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.subparts) << c.bytes;
    EXPECT_EQ(utf8_lossy_per_byte(c.bytes), c.per_byte) << c.bytes;
    // Valid text must pass through lossy decoding unchanged, and invalid text must not. This ties
    // the validator to the decoder for each row of the table.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.subparts) << c.bytes;
  }
}

TEST(Utf8Test, CodePoints) {
  // The characters start at bytes 0, 1, 4 and 7, with the bad byte at 3, and the text is 11 bytes
  // long.
  const std::string text = "a\xC3\xA9\xFF\xE4\xBD\xA0\xF0\x9F\x98\x80";
  std::size_t offset = 0;
  EXPECT_EQ(next_code_point(text, offset), U'a');
  EXPECT_EQ(next_code_point(text, offset), U'\u00E9');
  // An empty answer here means a bad byte, not the end of the text. The offset still moves on, so
  // a loop over the text makes progress.
  EXPECT_EQ(next_code_point(text, offset), std::nullopt);
  EXPECT_EQ(offset, 4u);  // a bad byte is passed one byte at a time
  EXPECT_EQ(next_code_point(text, offset), U'\u4F60');
  EXPECT_EQ(next_code_point(text, offset), U'\U0001F600');
  EXPECT_EQ(offset, text.size());
}

TEST(TrimTest, TrimsUnicodeWhiteSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"\u3000名前\u00A0", "名前"},
      {"\u2003a b\u2029", "a b"},
      {"x", "x"},
      {"\u200Bz", "\u200Bz"},  // a zero-width space is not white space
      {" a\xFF ", "a\xFF"},    // a bad byte is kept, and is not white space
  };
  for (const auto& [text, trimmed] : cases)
    EXPECT_EQ(trim_unicode(text), trimmed) << text;
}

TEST(AsciiTest, LowersOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("Content-Type ÄB"), "content-type Äb");
}

TEST(PercentTest, DecodesEscapesAndKeepsBrokenOnes) {
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('f'), 15);
  EXPECT_EQ(hex_digit_value('F'), 15);
  EXPECT_EQ(hex_digit_value('g'), -1);
  // In "%%41" the first percent sign is not followed by two hex digits and stays, then %41 becomes
  // "A". A plus sign is not turned into a space, and %FF shows that the result need not be valid
  // UTF-8.
  const std::pair<std::string, std::string> cases[] = {
      {"a%20b", "a b"}, {"%E4%BD%A0", "\xE4\xBD\xA0"},
      {"100%", "100%"}, {"a%2", "a%2"},
      {"a%zz", "a%zz"}, {"%41", "A"},
      {"%%41", "%A"},   {"%FF", "\xFF"},
      {"a+b", "a+b"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(percent_decode(in), out) << in;
}

TEST(ShownFileName, LeavesOutWhatDisguisesANameAndShortensLongOnes) {
  const std::string han = "\xE4\xBD\xA0";  // three bytes
  struct Case {
    std::string in;
    std::size_t max;
    std::string out;
  };
  // The limit counts bytes, and the name is cut before its extension: 251 letters plus ".png" make
  // 255. With a limit of 10, "x", two three-byte characters and ".png" need 11, so a whole
  // character goes and 8 bytes remain.
  const Case cases[] = {
      {"holiday.png", 255, "holiday.png"},
      // "holiday\u202Egnp.exe" shows as "holidayexe.png".
      {"holiday\xE2\x80\xAEgnp.exe", 255, "holidaygnp.exe"},
      {"a\xE2\x81\xA6"
       "b\xE2\x80\x8F"
       "c\xD8\x9C.txt",
       255, "abc.txt"},
      {"line\nbreak\t\x7F\xC2\x85.txt", 255, "linebreak.txt"},
      {"bad\xFF"
       "byte.txt",
       255,
       "bad\xEF\xBF\xBD"
       "byte.txt"},
      {std::string(300, 'a') + ".png", 255, std::string(251, 'a') + ".png"},
      // Never inside a character.
      {"x" + han + han + ".png", 10, "x" + han + ".png"},
      {std::string(300, 'a'), 255, std::string(255, 'a')},
      // An extension as long as the name itself is cut with it.
      {"a." + std::string(300, 'e'), 255, "a." + std::string(253, 'e')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown_file_name(c.in, c.max), c.out) << c.in;
}

}  // namespace
}  // namespace lumo::text
