// Reading table definitions back out of the schema script.
//
// The script's layout makes this a text scan: each table is one statement whose first line is
// "CREATE TABLE IF NOT EXISTS <name> (", every column definition and table constraint stands on
// a line of its own, and the statement ends with a line beginning ");".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::db {

struct SchemaColumn {
  std::string name;
  std::string definition;  // what follows the name, e.g. "INTEGER NOT NULL DEFAULT 0"
  bool operator==(const SchemaColumn&) const = default;
};

struct SchemaTable {
  std::string name;
  std::vector<SchemaColumn> columns;  // in script order; table constraints are left out
};

// Every table of the script, in script order.
std::vector<SchemaTable> scan_schema_tables(std::string_view script);

// The full CREATE TABLE IF NOT EXISTS statement of `table` as the script writes it, from its
// first line through the ");" that ends it.
std::optional<std::string> create_table_statement(std::string_view script, std::string_view table);

// A column definition as it can be added to a table that already holds rows: trailing commas
// go, everything from " DEFAULT (strftime(" on goes, and " NOT NULL", " PRIMARY KEY" and
// " AUTOINCREMENT" are removed.
std::string addable_column_definition(std::string_view definition);

}  // namespace lumo::db
