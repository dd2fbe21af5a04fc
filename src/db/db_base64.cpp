/*
 * Turns bytes into padded Base64 text and back. The encoder maps three bytes to four symbols and
 * pads a shorter tail; the decoder looks symbols up in a reverse table built at compile time from
 * the same alphabet, so the two cannot drift apart. Decoding is strict: it accepts only text that
 * the encoder could have produced, so each byte string has exactly one accepted form.
 */
#include "db/db_base64.h"

#include <array>
#include <cstdint>

namespace lumo::db {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  // -1 marks a byte outside the alphabet. '=' is one of them, so padding in the wrong place is
  // rejected as a bad symbol.
  for (auto& entry : table)
    entry = -1;
  // Stops at 64 to leave out the array's terminating NUL.
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kDecode = make_decode_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // Goes through unsigned char because a negative char would sign-extend and overwrite the
  // neighbouring bytes of the group.
  const auto at = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // "Man" gives 0x4D616E, which splits into 19, 22, 5, 46: "TWFu".
    const std::uint32_t group = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out.push_back(kAlphabet[(group >> 18) & 0x3F]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
    out.push_back(kAlphabet[(group >> 6) & 0x3F]);
    out.push_back(kAlphabet[group & 0x3F]);
  }
  const std::size_t rest = bytes.size() - i;
  // One byte fills two symbols: "M" gives 19 and 16, so "TQ==".
  if (rest == 1) {
    const std::uint32_t group = at(i) << 16;
    out.push_back(kAlphabet[(group >> 18) & 0x3F]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t group = (at(i) << 16) | (at(i + 1) << 8);
    out.push_back(kAlphabet[(group >> 18) & 0x3F]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
    out.push_back(kAlphabet[(group >> 6) & 0x3F]);
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::size_t padding = 0;
  // Counts two at most; in "A===" the second character is still read as a symbol and fails.
  if (!text.empty() && text.back() == '=')
    padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const std::size_t symbols = last ? 4 - padding : 4;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::int8_t value = 0;
      if (k < symbols) {
        value = kDecode[static_cast<unsigned char>(text[i + k])];
        if (value < 0)
          return std::nullopt;
      }
      // Padding adds zero bits, so the group is always 24 bits wide.
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    out.push_back(static_cast<char>((group >> 16) & 0xFF));
    if (symbols == 2) {
      // "TR==" gives 0x4D1000 and is refused; only "TQ==" decodes to "M".
      if ((group & 0xFFFF) != 0)
        return std::nullopt;  // unused bits must be zero
      continue;
    }
    out.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (symbols == 3) {
      if ((group & 0xFF) != 0)
        return std::nullopt;
      continue;
    }
    out.push_back(static_cast<char>(group & 0xFF));
  }
  return out;
}

}  // namespace lumo::db
