// `BatchStatement`: one statement of a `db_execute_batch` call.
#pragma once

#include <string>
#include <string_view>
#include <vector>
#include "lumo/json.h"

#include "lumo/record/reader.h"

namespace lumo::db {

struct BatchStatement {
  std::string sql;
  // Required: a statement without parameters carries [].
  std::vector<lumo::Json> params;
  bool operator==(const BatchStatement&) const = default;
};

void to_json(lumo::Json& out, const BatchStatement& statement);

// The same record read in place: its text and parameters point into the JSON it was read from,
// which must outlive it. A batch of thousands of statements is run without copying any of them.
struct BatchStatementView {
  std::string_view sql;
  const lumo::Json::array_t* params = nullptr;
};

}  // namespace lumo::db

namespace lumo::record {

// Read from {"sql": ..., "params": [...]} (other keys ignored) or from [sql, params].
template <>
struct Traits<db::BatchStatementView> {
  static std::string expected() { return "struct BatchStatement"; }
  static Result<db::BatchStatementView> read(const Json& value);
};

template <>
struct Traits<db::BatchStatement> {
  static std::string expected() { return "struct BatchStatement"; }
  static Result<db::BatchStatement> read(const Json& value) {
    auto view = Traits<db::BatchStatementView>::read(value);
    if (!view)
      return fail(std::move(view.error()));
    return db::BatchStatement{std::string(view->sql), *view->params};
  }
};

}  // namespace lumo::record
