/*
 * Writes a BatchStatement as a JSON object and reads one as a view without copying its text or
 * parameters. SqlRef and ParamsRef serve only as field types: their Traits check the JSON type and
 * hand back a reference, which the view's reader then joins.
 */
#include "db/db_batch_statement.h"

namespace lumo::db {
namespace {

// The two fields read as references into the statement's JSON, with the wording of the owning
// readers ("a string", "a sequence").
struct SqlRef {
  std::string_view text;
};
struct ParamsRef {
  const Json::array_t* values = nullptr;
};

}  // namespace

void to_json(lumo::Json& out, const BatchStatement& statement) {
  out = lumo::Json{{"sql", statement.sql}, {"params", statement.params}};
}

}  // namespace lumo::db

namespace lumo::record {

template <>
struct Traits<db::SqlRef> {
  static Result<db::SqlRef> read(const Json& value) {
    // Checked first because get_ref throws on a mismatch, while readers report through Result.
    if (!value.is_string())
      return fail(invalid_type(value, expected_text<std::string>()));
    return db::SqlRef{value.get_ref<const std::string&>()};
  }
};

template <>
struct Traits<db::ParamsRef> {
  static Result<db::ParamsRef> read(const Json& value) {
    if (!value.is_array())
      return fail(invalid_type(value, expected_text<std::vector<Json>>()));
    // Points into `value`, so it is valid only while that JSON lives unchanged.
    return db::ParamsRef{&value.get_ref<const Json::array_t&>()};
  }
};

Result<db::BatchStatementView> Traits<db::BatchStatementView>::read(const Json& value) {
  RecordReader reader(value, "BatchStatement", {"sql", "params"});
  const auto sql = reader.field<db::SqlRef>("sql");
  const auto params = reader.field<db::ParamsRef>("params");
  // Must be checked before sql and params are used, since no other error check guards them here.
  if (auto done = reader.finish(); !done)
    return fail(std::move(done.error()));
  return db::BatchStatementView{sql.text, params.values};
}

}  // namespace lumo::record
