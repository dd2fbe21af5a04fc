// Reading a plugin command's arguments from its JSON payload, with the framework's rejection
// texts: "invalid args `{key}` for command `{command}`: {reason}".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lumo/framework/invoke.h"
#include "lumo/record/reader.h"
#include "lumo/result.h"

namespace lumo::framework {

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);

namespace detail {
// The raw value under `key`, or the reason it cannot be read (bytes payload, missing key).
// Null stands for "absent" when `optional` is set.
Result<const Json*> find_arg(const InvokeRequest& request, std::string_view key, bool optional);
}  // namespace detail

// A required argument. A missing key, a bytes payload or a value of the wrong type fails with
// the invalid-args text.
template <class T>
Result<T> read_arg(const InvokeRequest& request, std::string_view key) {
  auto raw = detail::find_arg(request, key, false);
  if (!raw)
    return fail(std::move(raw.error()));
  auto value = record::read<T>(**raw);
  if (!value)
    return fail(invalid_args_text(key, request.command, value.error()));
  return std::move(*value);
}

// A required argument of any JSON value, moved out of the call's payload (null stays in its
// place): for a command that hands the value on as it came, without copying it.
Result<Json> take_arg(InvokeRequest& request, std::string_view key);

// An optional argument: a missing key and null both give nullopt.
template <class T>
Result<std::optional<T>> read_optional_arg(const InvokeRequest& request, std::string_view key) {
  auto raw = detail::find_arg(request, key, true);
  if (!raw)
    return fail(std::move(raw.error()));
  if (*raw == nullptr)
    return std::optional<T>{};
  auto value = record::read<T>(**raw);
  if (!value)
    return fail(invalid_args_text(key, request.command, value.error()));
  return std::optional<T>(std::move(*value));
}

}  // namespace lumo::framework
