// The library's own failures and their texts.
#pragma once

#include <expected>
#include <string>

namespace lumo::call_core::protocol {

struct NativeCallCoreError {
  enum class Kind {
    // A missing or unusable parameter, or a state that forbids the method; the text is the
    // message itself.
    invalidParams,
    // A method name outside the method table; the text names the method as received.
    unknownMethod,
  };

  Kind kind = Kind::invalidParams;
  std::string detail;

  static NativeCallCoreError invalid_params(std::string message) {
    return {Kind::invalidParams, std::move(message)};
  }
  static NativeCallCoreError unknown_method(std::string method) {
    return {Kind::unknownMethod, std::move(method)};
  }

  [[nodiscard]] std::string text() const;
};

// A failure of the invalidParams kind, as a method's error value.
[[nodiscard]] inline std::unexpected<std::string> invalid_params_failure(std::string message) {
  return std::unexpected(NativeCallCoreError::invalid_params(std::move(message)).text());
}

}  // namespace lumo::call_core::protocol
