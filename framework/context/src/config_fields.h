// Strict reading of configuration objects: an object is required and every key must be known,
// so that a misspelt key fails the build instead of being ignored. Keys beginning with "$" are
// comments.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include "lumo/json.h"

#include "lumo/result.h"

namespace lumo::framework::config {

inline Result<void> check_object(const lumo::Json& value, std::string_view what,
                                 std::initializer_list<std::string_view> known) {
  if (!value.is_object())
    return fail(std::string(what) + ": expected an object");
  for (const auto& [key, item] : value.items()) {
    if (key.starts_with("$"))
      continue;
    bool found = false;
    for (const auto name : known)
      found = found || key == name;
    if (!found) {
      std::string text = std::string(what) + ": unknown field `" + key + "`, expected one of";
      const char* separator = " ";
      for (const auto name : known) {
        text += separator;
        text += "`" + std::string(name) + "`";
        separator = ", ";
      }
      return fail(std::move(text));
    }
  }
  return {};
}

// Prefixes a reader error with the record it belongs to.
inline std::string in(std::string_view what, const std::string& error) {
  return std::string(what) + ": " + error;
}

}  // namespace lumo::framework::config
