/*
 * Checks and repairs UTF-8 and converts Base64 both ways, with no state beyond constant tables.
 * Both UTF-8 functions walk the input through sequence_length, which gives either the length of a
 * valid sequence or the number of bytes to skip. The decoder reads symbols through a table built
 * at compile time from the same alphabet the encoder writes.
 */
#include "http/http_encoding.h"

#include <array>

namespace lumo::http {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Length of the valid UTF-8 sequence starting at `at`, or 0 with `invalid_length` set to the
// number of bytes that make up the maximal invalid prefix (at least 1).
std::size_t sequence_length(std::string_view in, std::size_t at, std::size_t& invalid_length) {
  const auto lead = static_cast<unsigned char>(in[at]);
  if (lead < 0x80)
    return 1;
  std::size_t need = 0;
  // Range of the first continuation byte. The lead byte narrows it: E0 and F0 raise the lower end
  // to shut out overlong forms, ED lowers the upper end to shut out surrogates, and F4 lowers it
  // to stay within U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead == 0xE0) {
    need = 2;
    low = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    need = 2;
  } else if (lead == 0xED) {
    need = 2;
    high = 0x9F;
  } else if (lead == 0xF0) {
    need = 3;
    low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 3;
  } else if (lead == 0xF4) {
    need = 3;
    high = 0x8F;
  } else {
    invalid_length = 1;
    return 0;
  }
  std::size_t next = at + 1;
  for (std::size_t got = 0; got < need; ++got, ++next) {
    if (next >= in.size()) {
      invalid_length = next - at;
      return 0;
    }
    const auto byte = static_cast<unsigned char>(in[next]);
    const bool fits = got == 0 ? (byte >= low && byte <= high) : (byte >= 0x80 && byte <= 0xBF);
    if (!fits) {
      // The offending byte is not counted, as it may start a sequence of its own: E2 82 41 gives
      // 2, and the 41 is then read as "A".
      invalid_length = next - at;
      return 0;
    }
  }
  return need + 1;
}

constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  // -1 marks bytes outside the alphabet; the symbols' own values, 0 to 63, fit in int8_t.
  for (auto& entry : table)
    entry = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kDecode = make_decode_table();

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t invalid = 0;
    const std::size_t length = sequence_length(bytes, at, invalid);
    if (length == 0)
      return false;
    at += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes))
    return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t invalid = 0;
    const std::size_t length = sequence_length(bytes, at, invalid);
    if (length == 0) {
      out.append(kReplacement);
      at += invalid;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* write = out.data();
  const std::size_t whole = bytes.size() / 3 * 3;
  for (std::size_t at = 0; at < whole; at += 3) {
    const std::uint32_t triple =
        (std::uint32_t{in[at]} << 16) | (std::uint32_t{in[at + 1]} << 8) | in[at + 2];
    write[0] = kAlphabet[(triple >> 18) & 63];
    write[1] = kAlphabet[(triple >> 12) & 63];
    write[2] = kAlphabet[(triple >> 6) & 63];
    write[3] = kAlphabet[triple & 63];
    write += 4;
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest > 0) {
    // One byte left fills two symbols, two bytes fill three: "M" (4D) becomes "TQ==".
    std::uint32_t triple = std::uint32_t{in[whole]} << 16;
    if (rest == 2)
      triple |= std::uint32_t{in[whole + 1]} << 8;
    write[0] = kAlphabet[(triple >> 18) & 63];
    write[1] = kAlphabet[(triple >> 12) & 63];
    write[2] = rest == 2 ? kAlphabet[(triple >> 6) & 63] : '=';
    write[3] = '=';
  }
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0)
    return fail(std::string("Invalid input length"));
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=')
    padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  // At most two padding signs are taken off, so a third one, as in "A===", is met in the loop and
  // refused.
  const std::size_t symbols = text.size() - padding;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::int8_t value = kDecode[c];
    if (value < 0) {
      if (c == '=')
        return fail(std::string("Invalid padding"));
      return fail("Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(i) + ".");
    }
    // Older bits simply shift out of the 32-bit value; at most 12 bits are still needed at any
    // time. For "TQ==" the values 19 and 16 give 1232, whose upper eight bits are 77, "M", with
    // four zero bits left.
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((accumulator >> bits) & 0xFF));
    }
  }
  // Whatever is left over must be zero bits, or the encoding is not canonical.
  if (bits > 0 && (accumulator & ((1u << bits) - 1)) != 0) {
    // "TR==" ends up here, as its last four bits are 0001. Leftover bits mean at least one symbol
    // was read, so symbols - 1 cannot wrap.
    return fail("Invalid last symbol " +
                std::to_string(static_cast<unsigned char>(text[symbols - 1])) + ", offset " +
                std::to_string(symbols - 1) + ".");
  }
  return out;
}

}  // namespace lumo::http
