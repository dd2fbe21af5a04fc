// JSON values in and out of SQLite: the parameter mapping and the row mapping.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>
#include "lumo/json.h"

#include "db/db_batch_text.h"
#include "lumo/result.h"

namespace lumo::db {

using Json = lumo::Json;

struct SqlNull {
  bool operator==(const SqlNull&) const = default;
};

// A bindable value: NULL, INTEGER, REAL or TEXT.
using SqlValue = std::variant<SqlNull, std::int64_t, double, std::string>;

// Maps one JSON parameter to the value it is bound as:
//   null -> NULL; true/false -> 1/0; integers that fit 64 bits -> INTEGER; larger integers and
//   numbers with a fraction or exponent -> REAL; strings -> TEXT unchanged; a wrapped parameter
//   {"__lumoDbParam":"string","encoding":"base64","value":"..."} -> TEXT, the decoded value;
//   any other object or array -> TEXT, its compact JSON with keys in byte order.
// A wrapped parameter whose value is not canonical Base64 or does not decode to UTF-8 fails.
Result<SqlValue> json_to_sql(const Json& value);

// Maps and binds `params` to ?1, ?2, ... of `stmt`. The statement must take exactly as many
// parameters as given. Texts are bound without a copy: `params` must outlive the statement's run.
Result<void> bind_params(sqlite3_stmt* stmt, const std::vector<Json>& params);
// The same for parameters read from a payload's text, already mapped; with the same errors.
Result<void> bind_params(sqlite3_stmt* stmt, std::span<const TextParam> params);

// Reads the result columns of a prepared statement once, so every row reuses them.
class RowMapper {
 public:
  explicit RowMapper(sqlite3_stmt* stmt);

  // The current row as one JSON object: keys are the column names in byte order (a later
  // column replaces an earlier one of the same name); INTEGER -> integer, REAL -> number
  // (infinities -> null), UTF-8 TEXT -> string, BLOB -> padded Base64, anything else -> null.
  [[nodiscard]] Json row() const;

 private:
  sqlite3_stmt* m_stmt;
  // Each distinct column name once, in byte order, with the last column that carries it.
  std::vector<std::pair<std::string, int>> m_columns;
};

}  // namespace lumo::db
