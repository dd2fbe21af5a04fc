/*
 * Checks, repairs, trims and unescapes text at byte level. The UTF-8 functions share one scanner
 * that judges the sequence at an offset and reports its length, and they step through the text by
 * that result. The scanner reads its first byte without a bounds check, so an offset must lie
 * below the size of the text.
 */
#include "lumo/text.h"

namespace lumo::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Sequence {
  // Bytes of the valid sequence, or of the longest start of one (at least 1) when invalid.
  std::size_t length = 1;
  bool valid = false;
};

// Reads the sequence at `offset` by the well-formed byte ranges of the Unicode standard (no
// overlong forms, no surrogates, nothing above U+10FFFF).
Sequence scan(std::string_view text, std::size_t offset) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(offset);
  if (lead < 0x80)
    return {1, true};
  std::size_t needed = 0;
  // The lead byte narrows the range of the second byte only; the loop widens it again for later
  // ones. In E0 80 AF, 80 lies below A0, so the result is length 1, invalid.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead == 0xE0) {
    needed = 2, low = 0xA0;
  } else if (lead == 0xED) {
    needed = 2, high = 0x9F;
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    needed = 2;
  } else if (lead == 0xF0) {
    needed = 3, low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    needed = 3;
  } else if (lead == 0xF4) {
    needed = 3, high = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t length = 1;
  for (; length <= needed; ++length) {
    // A text that ends early counts its good bytes: E5 AE at the end gives length 2, invalid.
    if (offset + length >= text.size())
      return {length, false};
    const unsigned char next = byte(offset + length);
    if (next < low || next > high)
      return {length, false};
    low = 0x80;
    high = 0xBF;
  }
  return {length, true};
}

char32_t decode(std::string_view text, std::size_t offset, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  if (length == 1)
    return lead;
  // The mask keeps the lead's payload bits: 1F, 0F or 07 for lengths 2, 3 or 4. E5 AE A2 starts as
  // 5, becomes 16E and ends as U+5BA2.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i)
    value = (value << 6) | (static_cast<unsigned char>(text[offset + i]) & 0x3F);
  return value;
}

// For E5 AE followed by "x", false writes one replacement for both bytes; true writes two, because
// AE is then scanned alone and is invalid too.
template <bool kPerByte>
std::string lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes))
    return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const Sequence sequence = scan(bytes, offset);
    if (sequence.valid) {
      out.append(bytes.substr(offset, sequence.length));
      offset += sequence.length;
    } else {
      out.append(kReplacement);
      offset += kPerByte ? 1 : sequence.length;
    }
  }
  return out;
}

}  // namespace

// Needs offset below text.size(). The offset moves on in both outcomes, so a caller's loop ends
// even on invalid bytes.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& offset) {
  const Sequence sequence = scan(text, offset);
  if (!sequence.valid) {
    ++offset;
    return std::nullopt;
  }
  const char32_t value = decode(text, offset, sequence.length);
  offset += sequence.length;
  return value;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    // ASCII runs are the common case; skip them a byte at a time without decoding.
    if (static_cast<unsigned char>(bytes[offset]) < 0x80) {
      ++offset;
      continue;
    }
    const Sequence sequence = scan(bytes, offset);
    if (!sequence.valid)
      return false;
    offset += sequence.length;
  }
  return true;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    // Works on a copy, so begin stays in front of the first character that is not white space.
    std::size_t next = begin;
    const auto c = next_code_point(text, next);
    if (!c || !is_unicode_white_space(*c))
      break;
    begin = next;
  }
  // Scan forward, remembering where the last non-space character ended.
  std::size_t end = begin;
  std::size_t offset = begin;
  while (offset < text.size()) {
    const auto c = next_code_point(text, offset);
    if (!c || !is_unicode_white_space(*c))
      end = offset;
  }
  return text.substr(begin, end - begin);
}

std::string utf8_lossy(std::string_view bytes) {
  return lossy<false>(bytes);
}

std::string utf8_lossy_per_byte(std::string_view bytes) {
  return lossy<true>(bytes);
}

// Bytes from 0x80 up fall outside the tested range, so UTF-8 sequences pass through unchanged.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// "%41" becomes 4 * 16 + 1 = 65, "A". An incomplete or non-hex escape stays as written, and output
// is not decoded again: "%2541" gives "%41". The result need not be valid UTF-8.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace lumo::text
