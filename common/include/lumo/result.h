// Errors as values across module boundaries.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace lumo {

// Most operations of this code base fail with a human-readable text; modules that need a
// richer error pass their own type as E.
template <class T, class E = std::string>
using Result = std::expected<T, E>;

template <class E>
[[nodiscard]] constexpr std::unexpected<std::decay_t<E>> fail(E&& error) {
  return std::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

// Result<void> success value, for readability at return sites.
inline constexpr std::expected<void, std::string> ok() {
  return {};
}

}  // namespace lumo
