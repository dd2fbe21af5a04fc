// Small owning wrappers over the SQLite C interface, errors as the engine's own message.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

#include "lumo/result.h"

namespace lumo::db {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The engine's message for the last failure on this connection.
std::string sqlite_error(sqlite3* db);

// Whether the engine's result code says the file itself is damaged or is no database at all
// (SQLITE_CORRUPT, SQLITE_NOTADB, extended codes included): trying again cannot help.
bool is_damaged_file_code(int code);

// Runs a text of zero or more statements, discarding any rows (sqlite3_exec).
Result<void> exec_batch(sqlite3* db, const std::string& sql);

// Prepares the first statement of `sql`. `tail` receives what follows it. A text holding only
// blanks and comments yields a null statement.
Result<StatementHandle> prepare_first(sqlite3* db, std::string_view sql, std::string_view* tail);

// Prepares the only statement of `sql`: after it only blanks, comments and semicolons may follow,
// so that nothing the caller wrote is silently skipped. An empty text fails as well.
Result<StatementHandle> prepare_single(sqlite3* db, std::string_view sql);

// True when `text` holds nothing but white space, SQL comments and semicolons.
bool is_blank_sql(std::string_view text);

}  // namespace lumo::db
