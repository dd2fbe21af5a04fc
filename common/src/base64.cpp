/*
 * Converts between bytes and Base64 text, both directions working from one alphabet: encoding
 * indexes it directly, decoding uses a reverse table computed from it at compile time. Encoding
 * fills a string sized in advance, three bytes to four symbols. Decoding settles length and
 * padding first, then shifts symbols through a bit accumulator and finally checks the bits left
 * over.
 */
#include "lumo/base64.h"

#include <array>
#include <cstdint>

namespace lumo {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a byte to its 6-bit value, -1 for bytes outside the alphabet, "=" included.
constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table)
    entry = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kDecode = make_decode_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, none give 0.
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
    // Missing bytes count as zero bits: "f" (0x66) splits into 25 and 32, giving "Zg==".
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
  // At most two are taken as padding; any further "=" reaches the loop and fails there.
  if (!text.empty() && text.back() == '=')
    padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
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
    // Old bits fall off the top of the unsigned value harmlessly, as at most 10 are pending.
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((accumulator >> bits) & 0xFF));
    }
  }
  // Whatever is left over must be zero bits, or the encoding is not canonical.
  if (bits > 0 && (accumulator & ((1u << bits) - 1)) != 0) {
    // "Zh==" fails here: "h" is 33, whose low four bits are 0001, so the error names symbol 104 at
    // offset 1.
    return fail("Invalid last symbol " +
                std::to_string(static_cast<unsigned char>(text[symbols - 1])) + ", offset " +
                std::to_string(symbols - 1) + ".");
  }
  return out;
}

}  // namespace lumo
