#include "native/call/call_numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace lumo::native::call {

std::string plain_number_text(double value) {
  // Fixed notation with no precision given is the shortest round-trip text in plain digits.
  std::array<char, 400> buffer{};
  const auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return std::string(buffer.data(), written.ptr);
}

std::optional<std::string> json_number_text(double value) {
  if (!std::isfinite(value))
    return std::nullopt;
  std::string out = std::signbit(value) ? "-" : "";
  if (value == 0)
    return out + "0.0";

  // The shortest round-trip digits and the power of ten of the first one: "d.ddde±XX".
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                     std::chars_format::scientific);
  const std::string_view scientific(buffer.data(), written.ptr);
  const auto e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.')
      digits += c;
  }
  int exponent = 0;
  const auto exponent_text = scientific.substr(e + 1);
  std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                  exponent_text.data() + exponent_text.size(), exponent);

  // The decimal point falls `point` digits from the start of `digits`.
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits.front();
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(exponent);
  }
  return out;
}

}  // namespace lumo::native::call
