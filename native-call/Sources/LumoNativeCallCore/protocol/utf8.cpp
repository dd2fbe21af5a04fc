/*
 * Checks and repairs UTF-8 with one shared scanner, well_formed_length. Both callers walk the text
 * by the length it returns; on 0, is_valid_utf8 gives up while sanitize_utf8 writes one
 * replacement and skips the consumed bytes.
 */
#include "protocol/utf8.h"

#include <cstddef>
#include <cstdint>

namespace lumo::call_core::protocol {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or 0 with `consumed` set to the length of
// the maximal ill-formed subpart (at least 1), following the Unicode table of well-formed
// byte sequences.
std::size_t well_formed_length(std::string_view s, std::size_t i, std::size_t& consumed) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  consumed = 1;
  if (b0 < 0x80) {
    return 1;
  }
  std::size_t need = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // Only the second byte has narrowed bounds. Here they shut out overlong forms, such as E0 80
    // 80.
    if (b0 == 0xE0)
      lo = 0xA0;
    // Shuts out the surrogates U+D800 to U+DFFF.
    if (b0 == 0xED)
      hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0)
      lo = 0x90;
    // Keeps code points at or below U+10FFFF.
    if (b0 == 0xF4)
      hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      return 0;
    }
    const std::uint8_t b = byte(i + k);
    const std::uint8_t min = k == 1 ? lo : 0x80;
    const std::uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) {
      return 0;
    }
    // Counts the bytes that fitted so far: E2 82 41 fails at 41 with consumed 2, giving one
    // replacement and then "A".
    consumed = k + 1;
  }
  return need + 1;
}

}  // namespace

std::string sanitize_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t n = well_formed_length(bytes, i, consumed);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append(kReplacement);
      // consumed is at least 1, so the loop always advances.
      i += consumed;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t n = well_formed_length(bytes, i, consumed);
    if (n == 0) {
      return false;
    }
    i += n;
  }
  return true;
}

}  // namespace lumo::call_core::protocol
