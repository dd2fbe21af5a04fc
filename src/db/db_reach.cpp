/*
 * Narrows what SQL may do on one connection by setting configuration flags, a limit and an
 * authoriser callback that SQLite consults while it prepares statements.
 */
#include "db/db_reach.h"

#include <strings.h>

#include <string>

#include "db/db_sqlite.h"

namespace lumo::db {
namespace {

bool names(const char* text, const char* name) {
  // SQL names ignore case, so "LOAD_EXTENSION" has to match too; SQLite passes null for arguments
  // an action does not have.
  return text != nullptr && ::strcasecmp(text, name) == 0;
}

int authorise(void*, int action, const char* first, const char* second, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_FUNCTION:
      // The third argument of a function check is its name.
      return names(second, "load_extension") ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA:
      // Reading it through pragma_writable_schema is checked here as well.
      return names(first, "writable_schema") ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

Result<void> configure(sqlite3* db, int option, int value, const char* what) {
  // SQLite writes the resulting setting back. Starting from -1, a value it never wrote cannot pass
  // for the 0 or 1 asked for.
  int applied = -1;
  if (sqlite3_db_config(db, option, value, &applied) != SQLITE_OK || applied != value)
    return fail(std::string("cannot configure the connection: ") + what);
  return {};
}

}  // namespace

Result<void> restrict_reach(sqlite3* db) {
  if (auto done = configure(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, "extension loading");
      !done)
    return done;
  if (auto done = configure(db, SQLITE_DBCONFIG_DEFENSIVE, 1, "defensive mode"); !done)
    return done;
  // Returns the previous limit rather than an error code, so there is no result to test.
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  if (sqlite3_set_authorizer(db, authorise, nullptr) != SQLITE_OK)
    return fail("cannot install the authoriser: " + sqlite_error(db));
  return {};
}

}  // namespace lumo::db
