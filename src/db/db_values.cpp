/*
 * Carries JSON values into statement parameters and result rows back out as JSON. On the way in,
 * both bind_params overloads compare the parameter count before binding anything; the JSON
 * overload sends all but plain strings through json_to_sql. On the way out, RowMapper fixes the
 * column list once and row() reads the row on which the statement currently stands. The mapper
 * doesn't own the statement, which must stay alive and be stepped to a row before row() is called.
 */
#include "db/db_values.h"

#include <map>

#include <fmt/format.h>
#include <cmath>

#include "db/db_text.h"
#include "lumo/base64.h"

namespace lumo::db {
namespace {

constexpr char kWrapperKey[] = "__lumoDbParam";

// The type is tested before get_ref, which throws when the value is not a string.
bool has_string(const Json& object, const char* key, std::string_view expected) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() &&
         found->get_ref<const std::string&>() == expected;
}

// Both markers and a string "value" are required; an object lacking one of them is stored as
// ordinary JSON text. Additional keys are tolerated.
bool is_wrapped_string(const Json& object) {
  if (!has_string(object, kWrapperKey, "string") || !has_string(object, "encoding", "base64"))
    return false;
  const auto value = object.find("value");
  return value != object.end() && value->is_string();
}

// An indent of -1 keeps the text on one line, and the replace handler substitutes U+FFFD for
// invalid UTF-8 where dump would otherwise throw.
std::string compact_json(const Json& value) {
  // The stored text has its object keys in byte order whatever order the page sent them in:
  // nlohmann::json keeps its object keys in a std::map.
  return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Result<SqlValue> json_to_sql(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return SqlValue{SqlNull{}};
    case Json::value_t::boolean:
      return SqlValue{std::int64_t{value.get<bool>() ? 1 : 0}};
    case Json::value_t::number_integer:
      return SqlValue{value.get<std::int64_t>()};
    case Json::value_t::number_unsigned: {
      // The JSON parser reports non-negative integers as unsigned, so a plain 5 arrives here and
      // becomes INTEGER. 9223372036854775808 is one above INT64_MAX and becomes REAL, which can
      // cost precision but keeps the sign and magnitude.
      const auto n = value.get<std::uint64_t>();
      if (n <= static_cast<std::uint64_t>(INT64_MAX))
        return SqlValue{static_cast<std::int64_t>(n)};
      return SqlValue{static_cast<double>(n)};
    }
    case Json::value_t::number_float:
      return SqlValue{value.get<double>()};
    case Json::value_t::string:
      return SqlValue{value.get<std::string>()};
    case Json::value_t::object:
      // The wrapper has to be recognised before the general object case, which would store the
      // wrapper itself as JSON text.
      if (is_wrapped_string(value)) {
        const auto& encoded = value.at("value").get_ref<const std::string&>();
        auto decoded = base64_decode(encoded);
        if (!decoded)
          return fail(std::string("wrapped string parameter is not valid Base64"));
        // The result is bound as SQLITE_UTF8, and row() reads text that is not UTF-8 back as null,
        // so such bytes are refused on the way in.
        if (!is_valid_utf8(*decoded))
          return fail(std::string("wrapped string parameter is not valid UTF-8"));
        return SqlValue{std::move(*decoded)};
      }
      return SqlValue{compact_json(value)};
    case Json::value_t::array:
    case Json::value_t::binary:
      return SqlValue{compact_json(value)};
  }
  return SqlValue{SqlNull{}};
}

namespace {

// SQLite treats unbound parameters as NULL, so a list that is too short would otherwise run with
// silent NULLs. The expected number is the highest parameter index: a query that uses only ?3
// needs three values.
Result<void> check_count(sqlite3_stmt* stmt, std::size_t given) {
  const int expected = sqlite3_bind_parameter_count(stmt);
  if (given != static_cast<std::size_t>(expected)) {
    return fail(fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", given,
                            expected));
  }
  return {};
}

}  // namespace

Result<void> bind_params(sqlite3_stmt* stmt, std::span<const TextParam> params) {
  if (auto counted = check_count(stmt, params.size()); !counted)
    return counted;
  for (std::size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1, the vector from 0.
    const int index = static_cast<int>(i) + 1;
    const TextParam& param = params[i];
    int rc = SQLITE_OK;
    switch (param.kind) {
      case TextParam::Kind::Null:
        rc = sqlite3_bind_null(stmt, index);
        break;
      case TextParam::Kind::Integer:
        rc = sqlite3_bind_int64(stmt, index, param.integer);
        break;
      case TextParam::Kind::Real:
        rc = sqlite3_bind_double(stmt, index, param.real);
        break;
      case TextParam::Kind::Text:
        // Bound in place: the payload text outlives the statement's run.
        rc = sqlite3_bind_text64(stmt, index, param.text_data, param.text_size, SQLITE_STATIC,
                                 SQLITE_UTF8);
        break;
    }
    if (rc != SQLITE_OK)
      return fail(std::string(sqlite3_errmsg(sqlite3_db_handle(stmt))));
  }
  return {};
}

Result<void> bind_params(sqlite3_stmt* stmt, const std::vector<Json>& params) {
  if (auto counted = check_count(stmt, params.size()); !counted)
    return counted;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    // Plain strings skip json_to_sql, which would copy each one into an SqlValue.
    if (params[i].is_string()) {
      // Plain texts are bound in place: the caller's parameters outlive the statement's run.
      const auto& text = params[i].get_ref<const std::string&>();
      if (sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) !=
          SQLITE_OK)
        return fail(std::string(sqlite3_errmsg(sqlite3_db_handle(stmt))));
      continue;
    }
    // The error names the 1-based position, so a bad second value reads "parameter 2: ...".
    auto mapped = json_to_sql(params[i]);
    if (!mapped)
      return fail(fmt::format("parameter {}: {}", index, mapped.error()));
    int rc = SQLITE_OK;
    if (std::holds_alternative<SqlNull>(*mapped)) {
      rc = sqlite3_bind_null(stmt, index);
    } else if (const auto* integer = std::get_if<std::int64_t>(&*mapped)) {
      rc = sqlite3_bind_int64(stmt, index, *integer);
    } else if (const auto* real = std::get_if<double>(&*mapped)) {
      rc = sqlite3_bind_double(stmt, index, *real);
    } else {
      // This text lives in `mapped`, which is destroyed at the end of the iteration.
      // SQLITE_TRANSIENT makes SQLite take its own copy; SQLITE_STATIC would leave a dangling
      // pointer.
      const auto& text = std::get<std::string>(*mapped);
      rc =
          sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK)
      return fail(std::string(sqlite3_errmsg(sqlite3_db_handle(stmt))));
  }
  return {};
}

// Later columns overwrite earlier ones in the map: for "SELECT id, name, id" the list becomes
// ("id", 2), ("name", 1). Names are copied because SQLite's pointers do not last beyond the
// statement.
RowMapper::RowMapper(sqlite3_stmt* stmt) : m_stmt(stmt) {
  const int count = sqlite3_column_count(stmt);
  std::map<std::string, int> last_column;
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    last_column[name != nullptr ? name : ""] = i;
  }
  m_columns.assign(last_column.begin(), last_column.end());
}

Json RowMapper::row() const {
  Json object = Json::object();
  for (const auto& [name, column] : m_columns) {
    // Starts as JSON null, and branches that assign nothing leave it so.
    Json value;
    switch (sqlite3_column_type(m_stmt, column)) {
      case SQLITE_INTEGER:
        value = static_cast<std::int64_t>(sqlite3_column_int64(m_stmt, column));
        break;
      case SQLITE_FLOAT: {
        // JSON has no notation for infinity, so a non-finite value stays null.
        const double real = sqlite3_column_double(m_stmt, column);
        if (std::isfinite(real))
          value = real;
        break;
      }
      case SQLITE_TEXT: {
        // The text is fetched before its size: sqlite3_column_text may convert the value to UTF-8,
        // and the byte count must describe the converted form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
        const std::string_view bytes(text != nullptr ? text : "", text != nullptr ? size : 0);
        if (is_valid_utf8(bytes))
          value = std::string(bytes);
        break;
      }
      case SQLITE_BLOB: {
        // SQLite returns a null pointer for a zero-length BLOB, which is encoded here as an empty
        // view.
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
        value = base64_encode(
            std::string_view(blob != nullptr ? blob : "", blob != nullptr ? size : 0));
        break;
      }
      default:
        break;
    }
    // emplace would keep an existing key, but the names in m_columns are already distinct.
    object.emplace(name, std::move(value));
  }
  return object;
}

}  // namespace lumo::db
