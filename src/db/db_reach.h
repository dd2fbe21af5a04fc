// What SQL on a pooled connection may reach: the connection's own database file, nothing else.
//
// The front end sends whole statements, so the limits sit on the connection itself rather than in
// any reading of the SQL text: an authoriser refuses ATTACH and DETACH (VACUUM INTO attaches its
// target, so it is refused with them), the load_extension() function and the writable_schema
// pragma; SQLITE_LIMIT_ATTACHED is 0; extension loading and defensive mode are set through the
// connection's configuration. A refused statement fails to prepare with SQLite's "not authorized".
#pragma once

#include <sqlite3.h>

#include "lumo/result.h"

namespace lumo::db {

// Applies the limits above to a freshly opened connection.
Result<void> restrict_reach(sqlite3* db);

}  // namespace lumo::db
