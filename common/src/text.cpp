#include "lumo/text.h"

namespace lumo::text {

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& offset) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(offset);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++offset;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++offset;
    return std::nullopt;
  }
  if (offset + length > text.size()) {
    ++offset;
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(offset + i);
    if ((next & 0xC0) != 0x80) {
      ++offset;
      return std::nullopt;
    }
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++offset;
    return std::nullopt;
  }
  offset += length;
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
    if (!next_code_point(bytes, offset))
      return false;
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
  if (is_valid_utf8(bytes))
    return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const std::size_t start = offset;
    if (next_code_point(bytes, offset))
      out.append(bytes.substr(start, offset - start));
    else
      out.append("\xEF\xBF\xBD");
  }
  return out;
}

}  // namespace lumo::text
