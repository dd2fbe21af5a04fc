#include "db/db_batch_statement.h"

namespace lumo::db {

void to_json(lumo::Json& out, const BatchStatement& statement) {
  out = lumo::Json{{"sql", statement.sql}, {"params", statement.params}};
}

}  // namespace lumo::db
