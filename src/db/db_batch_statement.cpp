#include "db/db_batch_statement.h"

namespace lumo::db {

void to_json(nlohmann::json& out, const BatchStatement& statement) {
  out = nlohmann::json{{"sql", statement.sql}, {"params", statement.params}};
}

}  // namespace lumo::db
