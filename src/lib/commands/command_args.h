// A command's arguments as one record: the record lists its fields once (lumo/record/fields.h),
// and that list is both what the command declares (the manifest's keys, types and whether each
// is required) and how a call's payload is read into the record before the body runs.
//
// An argument whose member is `std::optional<T>` may be missing or null; every other one is
// required (a null value is handed to its reader, which refuses it with its own type text).
// A failure is the page's rejection text, "invalid args `key` for command `name`: ...", for the
// first field, in declaration order, that cannot be read.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>
#include "lumo/json.h"

#include "lumo/record/fields.h"
#include "lumo/record/reader.h"
#include "lumo/result.h"

namespace lumo::lib {

using Json = lumo::Json;

// Payload keys whose JSON repeated a field name (see framework::InvokeRequest), by key.
using RepeatedFields = std::map<std::string, std::string, std::less<>>;

// A call's payload as the page sent it.
struct CallPayload {
  const Json& json;
  bool bytes = false;  // the page sent bytes, not a JSON value
  const RepeatedFields* repeated_fields = nullptr;
  // For a command that reads its payload text itself (`text_command`): that text, valid JSON
  // within the IPC bounds, with `json` null; nullptr when the call sent no payload.
  const std::string* text = nullptr;
};

// One declared argument as the manifest shows it. `type` is the reader's name for the value
// ("a string", "u32", "a boolean", ...).
struct ArgDecl {
  std::string key;
  std::string type;
  bool required = true;
  bool operator==(const ArgDecl&) const = default;
};

// A command without arguments.
using NoArgs = record::NoFields;

inline std::string invalid_args(std::string_view key, std::string_view command,
                                std::string_view why) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, why);
}

namespace detail {

// The raw value of one argument, nullptr for an optional one that is missing or null, or the
// complete rejection text (bytes payload, repeated key, missing required key).
inline Result<const Json*> find_argument(std::string_view command, std::string_view key,
                                         bool required, const CallPayload& payload) {
  if (payload.bytes) {
    return fail(invalid_args(
        key, command,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command, key)));
  }
  const Json* value = nullptr;
  if (payload.json.is_object()) {
    if (payload.repeated_fields != nullptr) {
      if (const auto repeated = payload.repeated_fields->find(key);
          repeated != payload.repeated_fields->end())
        return fail(invalid_args(key, command, record::duplicate_field(repeated->second)));
    }
    const auto found = payload.json.find(key);
    if (found != payload.json.end())
      value = &*found;
  }
  if (value == nullptr || (!required && value->is_null())) {
    if (!required)
      return nullptr;
    return fail(invalid_args(key, command,
                             fmt::format("command {} missing required key {}", command, key)));
  }
  return value;
}

template <class Args, class T>
bool read_field(Args& args, const record::Field<Args, T>& field, std::string_view command,
                const CallPayload& payload, std::string& error) {
  using Kind = record::FieldKind<T>;
  auto raw = find_argument(command, field.name, Kind::required, payload);
  if (!raw) {
    error = std::move(raw.error());
    return false;
  }
  if (*raw == nullptr)
    return true;
  auto value = record::read<typename Kind::value_type>(**raw);
  if (!value) {
    error = invalid_args(field.name, command, value.error());
    return false;
  }
  args.*field.member = std::move(*value);
  return true;
}

template <class Args, class T>
ArgDecl declare(const record::Field<Args, T>& field) {
  using Kind = record::FieldKind<T>;
  return ArgDecl{std::string(field.name), record::expected_text<typename Kind::value_type>(),
                 Kind::required};
}

}  // namespace detail

// Reads the payload into the record, field by field in declaration order.
template <record::HasFields Args>
Result<Args> read_args(std::string_view command, const CallPayload& payload) {
  Args args{};
  std::string error;
  const bool read = std::apply(
      [&](const auto&... field) {
        return (detail::read_field(args, field, command, payload, error) && ...);
      },
      Args::fields());
  if (!read)
    return fail(std::move(error));
  return args;
}

// The record's fields as the command declares them.
template <record::HasFields Args>
std::vector<ArgDecl> declared_args() {
  return std::apply(
      [](const auto&... field) { return std::vector<ArgDecl>{detail::declare(field)...}; },
      Args::fields());
}

}  // namespace lumo::lib
