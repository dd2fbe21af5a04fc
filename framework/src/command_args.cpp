/*
 * Looks up one named argument in the payload of an invoke request and words the errors for it.
 * `take_arg` builds on `find_arg` and moves the value out instead of pointing at it.
 */
#include "lumo/framework/command_args.h"

#include <fmt/format.h>

namespace lumo::framework {

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

namespace detail {

// The pointer returned lies inside `request.payload` and is valid only as long as that is
// unchanged. A successful null pointer means that an optional argument was not given.
Result<const Json*> find_arg(const InvokeRequest& request, std::string_view key, bool optional) {
  // A bytes payload has no keys, so even an optional argument fails here.
  if (request.is_bytes) {
    return fail(invalid_args_text(
        key, request.command,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    request.command, key)));
  }
  if (request.payload.is_object()) {
    // A repeated key is an error even for an optional argument, so it must be checked before the
    // lookup, which would return a single value.
    if (const auto repeated = request.repeated_fields.find(key);
        repeated != request.repeated_fields.end()) {
      return fail(
          invalid_args_text(key, request.command, record::duplicate_field(repeated->second)));
    }
    const auto found = request.payload.find(std::string(key));
    // Null counts as absent for an optional argument, but is handed back as a value for a required
    // one.
    if (found != request.payload.end() && !(optional && found->is_null()))
      return &*found;
  }
  if (optional)
    return static_cast<const Json*>(nullptr);
  return fail(
      invalid_args_text(key, request.command,
                        fmt::format("command {} missing required key {}", request.command, key)));
}

}  // namespace detail

Result<Json> take_arg(InvokeRequest& request, std::string_view key) {
  auto raw = detail::find_arg(request, key, false);
  // A required lookup never succeeds with a null pointer, so the double dereference below is
  // valid. The key stays in the payload with a moved-from value: take each key once.
  if (!raw)
    return fail(std::move(raw.error()));
  // The value lies in `request`, which the caller handed over for changing.
  return std::move(const_cast<Json&>(**raw));
}

}  // namespace lumo::framework
