/*
 * Runs SQL text through the SQLite C interface and turns its failures into plain text.
 * prepare_single builds on prepare_first: the first statement is compiled, and the remainder,
 * handed back as a view into the caller's text, must satisfy is_blank_sql. Statements are held by
 * an owning handle from the moment they exist, so an early return finalizes them.
 */
#include "db/db_sqlite.h"

#include <climits>

namespace lumo::db {

// The message is copied at once, because the engine may overwrite its buffer on the next call made
// on this connection.
std::string sqlite_error(sqlite3* db) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : nullptr;
  return message != nullptr ? std::string(message) : std::string("unknown SQLite error");
}

// Extended codes keep the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
// 0xff gives 11, which is SQLITE_CORRUPT.
bool is_damaged_file_code(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Result<void> exec_batch(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK)
    return {};
  // The engine may fail without allocating a message; the generic text for the code then stands
  // in. The copy has to come before sqlite3_free.
  std::string text = message != nullptr ? std::string(message) : sqlite3_errstr(rc);
  sqlite3_free(message);
  return fail(std::move(text));
}

Result<StatementHandle> prepare_first(sqlite3* db, std::string_view sql, std::string_view* tail) {
  // sqlite3_prepare_v2 takes the length as an int, so a longer text would be narrowed by the cast
  // below.
  if (sql.size() > static_cast<std::size_t>(INT_MAX))
    return fail(std::string("SQL text too long"));
  sqlite3_stmt* raw = nullptr;
  const char* rest = nullptr;
  // The length is passed explicitly since a string_view need not end in a zero byte.
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &rest);
  StatementHandle stmt(raw);
  if (rc != SQLITE_OK)
    return fail(sqlite_error(db));
  if (tail != nullptr) {
    const auto consumed =
        rest != nullptr ? static_cast<std::size_t>(rest - sql.data()) : sql.size();
    *tail = sql.substr(consumed);
  }
  return stmt;
}

Result<StatementHandle> prepare_single(sqlite3* db, std::string_view sql) {
  std::string_view tail;
  auto stmt = prepare_first(db, sql, &tail);
  if (!stmt)
    return stmt;
  // Success with a null handle means the text held only blanks or comments.
  if (!*stmt)
    return fail(std::string("no SQL statement was given"));
  // "SELECT 1; -- done" passes, while "SELECT 1; SELECT 2" fails here because the tail still holds
  // a statement.
  if (!is_blank_sql(tail))
    return fail(std::string("Multiple statements provided"));
  return stmt;
}

bool is_blank_sql(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';') {
      ++i;
    } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      const auto end = text.find('\n', i + 2);
      if (end == std::string_view::npos)
        return true;
      i = end + 1;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      // An unterminated block comment runs to the end of the text, as SQLite reads it.
      const auto end = text.find("*/", i + 2);
      if (end == std::string_view::npos)
        return true;
      i = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace lumo::db
