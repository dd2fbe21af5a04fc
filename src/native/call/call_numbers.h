// Decimal texts of the doubles the call commands hand to the library.
#pragma once

#include <optional>
#include <string>

namespace lumo::native::call {

// A stage parameter: the shortest text that reads back to the same double, in plain notation,
// whole numbers without a fraction: 120, 0.5, 1 and 21 zeros for 1e21, 0.0000001, -0.
[[nodiscard]] std::string plain_number_text(double value);

// A JSON number in the shortest form that reads back to the same double; whole numbers keep one
// fractional digit (120.0, -0.0); magnitudes from 1e16 and below 1e-5 take an exponent (1e16,
// 1e21, 1.5e-7). Not a finite number: no text.
[[nodiscard]] std::optional<std::string> json_number_text(double value);

}  // namespace lumo::native::call
