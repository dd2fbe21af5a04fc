/*
 * Extracts tables and columns from the schema script by plain text search, so it depends on the
 * script's layout instead of parsing SQL. `next_table` finds one statement at a time, and both
 * public scans resume just past its end. `scan_schema_tables` passes each body to `parse_body`,
 * while `create_table_statement` returns the statement's text unchanged. The inner steps work on
 * views into the script, and the results are copies that outlive it. `addable_column_definition`
 * works separately, on a single definition.
 */
#include "db/db_schema_scan.h"

#include <array>

namespace lumo::db {
namespace {

constexpr std::string_view kCreateTable = "CREATE TABLE IF NOT EXISTS ";
// The closing parenthesis has to start its own line; this keeps a `)` inside a column definition
// from ending the table.
constexpr std::string_view kStatementEnd = "\n);";

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back()))
    text.remove_suffix(1);
  return text;
}

std::string_view trim_trailing_commas(std::string_view text) {
  text = trim(text);
  while (!text.empty() && text.back() == ',')
    text.remove_suffix(1);
  return trim(text);
}

bool is_constraint_keyword(std::string_view word) {
  constexpr std::array<std::string_view, 5> kKeywords = {"CHECK", "UNIQUE", "PRIMARY", "FOREIGN",
                                                         "CONSTRAINT"};
  for (const auto keyword : kKeywords) {
    if (word == keyword)
      return true;
  }
  return false;
}

// Expects one column per line: the first word is the name and the rest its definition. `  age
// INTEGER DEFAULT 0,  -- note` gives `age` and `INTEGER DEFAULT 0`. Lines with a single word, such
// as a column without a type, are passed over.
std::vector<SchemaColumn> parse_body(std::string_view body) {
  std::vector<SchemaColumn> columns;
  while (!body.empty()) {
    const auto newline = body.find('\n');
    std::string_view line = body.substr(0, newline);
    body = newline == std::string_view::npos ? std::string_view{} : body.substr(newline + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    // The comment has to go before the commas are trimmed, since the comma stands in front of it.
    if (const auto comment = line.find("--"); comment != std::string_view::npos)
      line = line.substr(0, comment);
    line = trim_trailing_commas(line);
    if (line.empty())
      continue;
    std::size_t space = 0;
    while (space < line.size() && !is_blank(line[space]))
      ++space;
    if (space == line.size())
      continue;
    const std::string_view name = line.substr(0, space);
    if (is_constraint_keyword(name))
      continue;
    const std::string_view definition = trim(line.substr(space + 1));
    if (definition.empty())
      continue;
    columns.push_back(SchemaColumn{std::string(name), std::string(definition)});
  }
  return columns;
}

struct TableSpan {
  std::string_view name;
  std::size_t statement_begin = 0;
  std::size_t body_begin = 0;  // just after "("
  std::size_t body_end = 0;    // at the line break before ");"
};

// Finds the next table statement at or after `from`.
std::optional<TableSpan> next_table(std::string_view script, std::size_t from) {
  const auto start = script.find(kCreateTable, from);
  if (start == std::string_view::npos)
    return std::nullopt;
  const auto name_begin = start + kCreateTable.size();
  const auto paren = script.find('(', name_begin);
  if (paren == std::string_view::npos)
    return std::nullopt;
  const auto end = script.find(kStatementEnd, paren);
  if (end == std::string_view::npos)
    return std::nullopt;
  return TableSpan{trim(script.substr(name_begin, paren - name_begin)), start, paren + 1, end};
}

}  // namespace

std::vector<SchemaTable> scan_schema_tables(std::string_view script) {
  std::vector<SchemaTable> tables;
  std::size_t from = 0;
  while (const auto span = next_table(script, from)) {
    tables.push_back(SchemaTable{
        std::string(span->name),
        parse_body(script.substr(span->body_begin, span->body_end - span->body_begin))});
    from = span->body_end + kStatementEnd.size();
  }
  return tables;
}

// The name has to match exactly, including case; the returned text keeps its closing `);`.
std::optional<std::string> create_table_statement(std::string_view script, std::string_view table) {
  std::size_t from = 0;
  while (const auto span = next_table(script, from)) {
    from = span->body_end + kStatementEnd.size();
    if (span->name == table)
      return std::string(script.substr(span->statement_begin, from - span->statement_begin));
  }
  return std::nullopt;
}

std::string addable_column_definition(std::string_view definition) {
  std::string text(trim_trailing_commas(definition));
  // SQLite rejects an expression default when adding to a table with rows. The cut drops
  // everything from there on: `INTEGER NOT NULL DEFAULT (strftime('%s', 'now') * 1000)` becomes
  // `INTEGER NOT NULL`, and the loop below leaves `INTEGER`. Constant defaults stay.
  if (const auto cut = text.find(" DEFAULT (strftime("); cut != std::string::npos)
    text.resize(cut);
  for (const std::string_view clause : {" NOT NULL", " PRIMARY KEY", " AUTOINCREMENT"}) {
    // Searching again from the same position also catches a clause that moved up into the gap.
    for (auto at = text.find(clause); at != std::string::npos; at = text.find(clause, at))
      text.erase(at, clause.size());
  }
  return std::string(trim(text));
}

}  // namespace lumo::db
