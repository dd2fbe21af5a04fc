/*
 * Reads records from JSON values and words the errors for values that don't fit. A `RecordReader`
 * accepts an object, or an array whose elements follow the declared field order. Its constructor
 * checks the shape, `lookup` finds fields, and `finish` reports the first recorded error. Since
 * `lookup` also answers null after a failure, a caller needs `finish` to tell a failed record from
 * an absent field. Separately, `parse_rejecting_duplicates` parses text and refuses an object that
 * repeats a key.
 */
#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "lumo/record/reader.h"

namespace lumo::record {
namespace {

std::string describe_float(double value) {
  // NaN and the infinities are handled first, because their text has no point or exponent and
  // would get ".0" appended below.
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value > 0 ? "inf" : "-inf";
  std::string text = fmt::format("{}", value);
  // Keeps a whole-valued double distinct from an integer in messages: 1.0 is shown as "1.0", while
  // text such as "1e+30" stays as it is.
  if (text.find_first_of(".eE") == std::string::npos)
    text += ".0";
  return text;
}

std::string variants_text(const std::vector<std::string_view>& expected) {
  if (expected.empty())
    return "there are no variants";
  if (expected.size() == 1)
    return fmt::format("expected `{}`", expected[0]);
  if (expected.size() == 2)
    return fmt::format("expected `{}` or `{}`", expected[0], expected[1]);
  std::string text = "expected one of ";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0)
      text += ", ";
    text += fmt::format("`{}`", expected[i]);
  }
  return text;
}

}  // namespace

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", describe_float(value.get<double>()));
    case Json::value_t::string:
      // `dump` adds the quotes and escapes, so a line break inside the string doesn't break up the
      // message.
      return fmt::format("string {}", value.dump());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unknown value";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string invalid_value(const Json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(value), expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view name) {
  return fmt::format("missing field `{}`", name);
}

std::string duplicate_field(std::string_view name) {
  return fmt::format("duplicate field `{}`", name);
}

std::string unknown_variant(std::string_view variant,
                            const std::vector<std::string_view>& expected) {
  return fmt::format("unknown variant `{}`, {}", variant, variants_text(expected));
}

std::string unknown_variant(std::string_view variant,
                            std::initializer_list<std::string_view> expected) {
  // The explicit vector selects the other overload; passing the list on directly would call this
  // one again without end.
  return unknown_variant(variant, std::vector<std::string_view>(expected));
}

// Answers the position of the string in `names`, so the order of that list gives the result its
// meaning. With names "a" and "b", the value "b" gives 1.
Result<std::size_t> read_variant(const Json& value, const std::vector<std::string_view>& names) {
  if (!value.is_string())
    return fail(invalid_type(value, "variant identifier"));
  const auto& text = value.get_ref<const std::string&>();
  const auto found = std::find(names.begin(), names.end(), text);
  if (found == names.end())
    return fail(unknown_variant(text, names));
  return static_cast<std::size_t>(found - names.begin());
}

RecordReader::RecordReader(const Json& value, std::string_view record_name,
                           std::initializer_list<std::string_view> field_names)
    : m_value(value), m_fields(field_names) {
  // The record's name is only formatted for an error: a well-formed record costs no allocation.
  if (value.is_object())
    return;
  // An array carries fields by position, so its length must equal the number of declared fields.
  // Two elements for three fields give "invalid length 2". An object's members are not checked
  // here.
  if (value.is_array()) {
    if (value.size() < m_fields.size()) {
      record_error(invalid_length(
          value.size(), fmt::format("struct {} with {} elements", record_name, m_fields.size())));
    } else if (value.size() > m_fields.size()) {
      record_error(invalid_length(value.size(), "fewer elements in array"));
    }
    return;
  }
  record_error(invalid_type(value, fmt::format("struct {}", record_name)));
}

// Null means that the reader has failed or the field was not found. A field that is present with a
// JSON null gives a non-null pointer to that value.
const Json* RecordReader::lookup(std::string_view key) {
  if (failed())
    return nullptr;
  if (m_value.is_object()) {
    const auto found = m_value.find(key);
    return found == m_value.end() ? nullptr : &*found;
  }
  if (m_value.is_array()) {
    // The declared order turns the name into an index: with fields "a" and "b", looking up "b" in
    // [1,2] gives 2. An undeclared name is not found here, though an object is searched for
    // whatever key is asked.
    const auto position = std::find(m_fields.begin(), m_fields.end(), key);
    if (position == m_fields.end())
      return nullptr;
    const auto index = static_cast<std::size_t>(position - m_fields.begin());
    return index < m_value.size() ? &m_value[index] : nullptr;
  }
  return nullptr;
}

void RecordReader::record_error(std::string text) {
  // Keeps the earliest error, so a shape error from the constructor is not replaced by a later
  // one.
  if (!m_error)
    m_error = std::move(text);
}

Result<void> RecordReader::finish() const {
  // Copies the message instead of moving it, so `finish` can be called again with the same
  // outcome.
  if (m_error)
    return fail(*m_error);
  return {};
}

Result<Json> parse_rejecting_duplicates(std::string_view text) {
  // The parser callback sees every key as it is read; a per-depth set catches a repeat.
  std::vector<std::vector<std::string>> keys_per_depth;
  std::optional<std::string> duplicate;
  auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
    const auto level = static_cast<std::size_t>(depth);
    switch (event) {
      case Json::parse_event_t::object_start:
        // An object's start is reported at its parent's depth and its keys one level deeper: the
        // outermost object starts at 0 and its keys arrive at 1.
        if (keys_per_depth.size() <= level + 1)
          keys_per_depth.resize(level + 2);
        // Forgets the keys of an earlier object at this depth; without this, [{"a":1},{"a":2}]
        // would count as a repeat.
        keys_per_depth[level + 1].clear();
        break;
      case Json::parse_event_t::key: {
        if (keys_per_depth.size() <= level)
          keys_per_depth.resize(level + 1);
        auto& seen = keys_per_depth[level];
        const auto& key = parsed.get_ref<const std::string&>();
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
          if (!duplicate)
            duplicate = key;
        } else {
          seen.push_back(key);
        }
        break;
      }
      default:
        break;
    }
    // True keeps the element. Parsing goes on after a repeat, so the rest of the text is still
    // checked.
    return true;
  };
  Json parsed = Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error comes back as a discarded value. It is tested first, so
  // text with both a repeated key and a syntax error is reported as invalid JSON.
  if (parsed.is_discarded())
    return fail(std::string("invalid JSON"));
  if (duplicate)
    return fail(duplicate_field(*duplicate));
  return parsed;
}

}  // namespace lumo::record
