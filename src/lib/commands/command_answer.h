// What a command answers: a small description of the JSON value its promise resolves with,
// stated where the command is registered (`command<Args>(...).answers(answer::text())`). The
// manifest carries it, and the page's command map is generated from it.
//
// The description as the manifest writes it:
//   {"kind": "null" | "string" | "number" | "boolean" | "unknown"}
//   {"kind": "string", "values": ["a", "b"]}          one of these texts
//   {"kind": "array", "items": <type>}
//   {"kind": "map", "values": <type>}                 an object with any keys
//   {"kind": "record", "fields": [{"key", "type", "optional"}]}
//   {"kind": "union", "of": [<type>, ...]}
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>
#include "lumo/json.h"

namespace lumo::lib::answer {

class Type {
 public:
  [[nodiscard]] const Json& description() const { return m_description; }
  bool operator==(const Type&) const = default;

  // The functions below build one; this takes a description as the manifest writes it.
  static Type described(Json description) { return Type(std::move(description)); }

 private:
  explicit Type(Json description) : m_description(std::move(description)) {}
  Json m_description;
};

struct Field {
  std::string key;
  Type type;
  // A key that may be left out of the record (a key always written, possibly as null, is not
  // optional: its type is `or_null(...)`).
  bool optional = false;
};

namespace detail {

inline Type kind(const char* name) {
  return Type::described(Json{{"kind", name}});
}

}  // namespace detail

// No value: the promise resolves with null.
inline Type nothing() {
  return detail::kind("null");
}

inline Type text() {
  return detail::kind("string");
}

inline Type text_among(std::initializer_list<const char*> values) {
  Json listed = Json::array();
  for (const char* value : values)
    listed.push_back(value);
  return Type::described(Json{{"kind", "string"}, {"values", std::move(listed)}});
}

inline Type number() {
  return detail::kind("number");
}

inline Type boolean() {
  return detail::kind("boolean");
}

// Any JSON value the command passes through without a shape of its own (a database row's
// columns, a value the page stored).
inline Type any_value() {
  return detail::kind("unknown");
}

inline Type list_of(const Type& item) {
  return Type::described(Json{{"kind", "array"}, {"items", item.description()}});
}

inline Type map_of(const Type& value) {
  return Type::described(Json{{"kind", "map"}, {"values", value.description()}});
}

inline Type record(std::vector<Field> fields) {
  Json listed = Json::array();
  for (auto& field : fields) {
    listed.push_back(Json{{"key", std::move(field.key)},
                          {"type", field.type.description()},
                          {"optional", field.optional}});
  }
  return Type::described(Json{{"kind", "record"}, {"fields", std::move(listed)}});
}

inline Type one_of(std::vector<Type> types) {
  Json listed = Json::array();
  for (const auto& type : types)
    listed.push_back(type.description());
  return Type::described(Json{{"kind", "union"}, {"of", std::move(listed)}});
}

inline Type or_null(const Type& type) {
  return one_of({type, nothing()});
}

}  // namespace lumo::lib::answer
