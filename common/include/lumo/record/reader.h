// Typed reading of JSON values into plain records, with the error wording of serde:
//   "missing field `x`", "duplicate field `x`", "invalid type: string \"a\", expected a boolean",
//   "invalid value: integer `-1`, expected u32", "unknown variant `x`, expected `a` or `b`".
// Records are accepted as a JSON object or as a JSON array of their values in declaration order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#include "lumo/json.h"

#include "lumo/result.h"

namespace lumo::record {

using Json = lumo::Json;

// "string \"abc\"", "integer `5`", "floating point `1.5`", "boolean `true`", "null", "sequence",
// "map".
std::string describe(const Json& value);
std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_value(const Json& value, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_variant(std::string_view variant,
                            std::initializer_list<std::string_view> expected);
std::string unknown_variant(std::string_view variant,
                            const std::vector<std::string_view>& expected);

template <class T, class Enable = void>
struct Traits;

template <class T>
Result<T> read(const Json& value) {
  return Traits<T>::read(value);
}

// What a type is called in messages and in the command table ("a string", "u32", ...).
template <class T>
std::string expected_text() {
  return Traits<T>::expected();
}

template <>
struct Traits<Json> {
  static std::string expected() { return "any value"; }
  static Result<Json> read(const Json& value) { return value; }
};

template <>
struct Traits<bool> {
  static std::string expected() { return "a boolean"; }
  static Result<bool> read(const Json& value) {
    if (!value.is_boolean())
      return fail(invalid_type(value, expected()));
    return value.get<bool>();
  }
};

template <>
struct Traits<std::string> {
  static std::string expected() { return "a string"; }
  static Result<std::string> read(const Json& value) {
    if (!value.is_string())
      return fail(invalid_type(value, expected()));
    return value.get<std::string>();
  }
};

template <>
struct Traits<double> {
  static std::string expected() { return "f64"; }
  static Result<double> read(const Json& value) {
    if (!value.is_number())
      return fail(invalid_type(value, expected()));
    return value.get<double>();
  }
};

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>)
    return "u8";
  if constexpr (std::is_same_v<T, std::uint16_t>)
    return "u16";
  if constexpr (std::is_same_v<T, std::uint32_t>)
    return "u32";
  if constexpr (std::is_same_v<T, std::uint64_t>)
    return "u64";
  if constexpr (std::is_same_v<T, std::int8_t>)
    return "i8";
  if constexpr (std::is_same_v<T, std::int16_t>)
    return "i16";
  if constexpr (std::is_same_v<T, std::int32_t>)
    return "i32";
  if constexpr (std::is_same_v<T, std::int64_t>)
    return "i64";
}

template <class T>
struct Traits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::string expected() { return std::string(integer_name<T>()); }
  static Result<T> read(const Json& value) {
    if (value.is_number_unsigned()) {
      const auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return fail(invalid_value(value, expected()));
      return static_cast<T>(n);
    }
    if (value.is_number_integer()) {
      const auto n = value.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        if (n < 0)
          return fail(invalid_value(value, expected()));
        if (static_cast<std::uint64_t>(n) >
            static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
          return fail(invalid_value(value, expected()));
      } else {
        if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
          return fail(invalid_value(value, expected()));
      }
      return static_cast<T>(n);
    }
    return fail(invalid_type(value, expected()));
  }
};

template <class T>
struct Traits<std::optional<T>> {
  static std::string expected() { return "option of " + Traits<T>::expected(); }
  static Result<std::optional<T>> read(const Json& value) {
    if (value.is_null())
      return std::optional<T>{};
    auto inner = Traits<T>::read(value);
    if (!inner)
      return fail(std::move(inner.error()));
    return std::optional<T>(std::move(*inner));
  }
};

template <class T>
struct Traits<std::vector<T>> {
  static std::string expected() { return "a sequence"; }
  static Result<std::vector<T>> read(const Json& value) {
    if (!value.is_array())
      return fail(invalid_type(value, expected()));
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& item : value) {
      auto element = Traits<T>::read(item);
      if (!element)
        return fail(std::move(element.error()));
      out.push_back(std::move(*element));
    }
    return out;
  }
};

template <class T>
struct Traits<std::map<std::string, T>> {
  static std::string expected() { return "a map"; }
  static Result<std::map<std::string, T>> read(const Json& value) {
    if (!value.is_object())
      return fail(invalid_type(value, expected()));
    std::map<std::string, T> out;
    for (const auto& [key, item] : value.items()) {
      auto element = Traits<T>::read(item);
      if (!element)
        return fail(std::move(element.error()));
      out.emplace(key, std::move(*element));
    }
    return out;
  }
};

// Reads a unit-only enum given as a string. `names` lists the variants in declaration order;
// the answer is the index of the matching name.
Result<std::size_t> read_variant(const Json& value, const std::vector<std::string_view>& names);

// Reads the fields of one record. Construct it with the record's name and its field names in
// declaration order, read every field in that order, then call finish():
//
//   RecordReader r(value, "BatchStatement", {"sql", "params"});
//   BatchStatement s{r.field<std::string>("sql"), r.field<std::vector<Json>>("params")};
//   if (auto done = r.finish(); !done) return fail(done.error());
//
// After the first failure the reader answers default values and keeps that first error.
class RecordReader {
 public:
  RecordReader(const Json& value, std::string_view record_name,
               std::initializer_list<std::string_view> field_names);

  // A required field: missing gives "missing field `x`". Option types read as absent when the
  // field is missing or null.
  template <class T>
  T field(std::string_view key) {
    const Json* raw = lookup(key);
    if (raw == nullptr) {
      if constexpr (is_optional<T>::value) {
        return T{};
      } else {
        record_error(missing_field(key));
        return T{};
      }
    }
    return take<T>(*raw);
  }

  // A field with a default used when the key is missing (serde's `#[serde(default)]`).
  template <class T>
  T field_or(std::string_view key, T fallback) {
    const Json* raw = lookup(key);
    if (raw == nullptr)
      return fallback;
    return take<T>(*raw);
  }

  [[nodiscard]] bool failed() const { return m_error.has_value(); }
  [[nodiscard]] Result<void> finish() const;

 private:
  template <class U>
  struct is_optional : std::false_type {};
  template <class U>
  struct is_optional<std::optional<U>> : std::true_type {};

  template <class T>
  T take(const Json& raw) {
    auto read_value = Traits<T>::read(raw);
    if (!read_value) {
      record_error(std::move(read_value.error()));
      return T{};
    }
    return std::move(*read_value);
  }

  const Json* lookup(std::string_view key);
  void record_error(std::string text);

  const Json& m_value;
  std::vector<std::string_view> m_fields;
  std::optional<std::string> m_error;
};

// Parses JSON text and reports a key that appears twice in one object as "duplicate field `x`",
// which a parsed value can no longer show.
Result<Json> parse_rejecting_duplicates(std::string_view text);

}  // namespace lumo::record
