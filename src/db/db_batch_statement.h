// `BatchStatement`: one statement of a `db_execute_batch` call.
#pragma once

#include <string>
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

}  // namespace lumo::db

namespace lumo::record {

// Read from {"sql": ..., "params": [...]} (other keys ignored) or from [sql, params].
template <>
struct Traits<db::BatchStatement> {
  static std::string expected() { return "struct BatchStatement"; }
  static Result<db::BatchStatement> read(const Json& value) {
    RecordReader reader(value, "BatchStatement", {"sql", "params"});
    db::BatchStatement statement;
    statement.sql = reader.field<std::string>("sql");
    statement.params = reader.field<std::vector<Json>>("params");
    if (auto done = reader.finish(); !done)
      return fail(std::move(done.error()));
    return statement;
  }
};

}  // namespace lumo::record
