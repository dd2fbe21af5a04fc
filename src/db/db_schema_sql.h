// The schema script: every table and index of the local database, as one SQL text.
//
// The text is src/db/schema.sql, embedded at build time. It is the one source of the schema: the
// set-up run executes it, the general repair scans it for columns a live table lacks, and the
// browser database client is generated from the same file.
#pragma once

#include <string_view>

namespace lumo::db {

std::string_view schema_sql();

}  // namespace lumo::db
