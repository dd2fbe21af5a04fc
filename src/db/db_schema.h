// Migrations and schema repair: brings a database file made by any earlier version of the client
// to the layout of the schema script without losing data where it can.
//
// `apply_migrations` runs twice in every set-up run, before and after the schema script. Every
// step is idempotent. Steps that must not be left half done (moving assistant rows, rebuilding
// `auth_accounts`) run inside a savepoint; everything else applies step by step, so a run that
// fails part-way is continued by the next one.
//
// A file that a set-up run has brought to this build's schema carries `schema_version()` as its
// `PRAGMA user_version`; the set-up run of such a file skips the chain and repeats only the two
// backfills (`apply_backfills`), which keep rows written since the last run in shape.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "db/db_schema_columns.h"
#include "lumo/result.h"

namespace lumo::db {

// The whole chain; the first error ends it and is returned (the engine's text).
Result<void> apply_migrations(sqlite3* db);

// The version of this build's schema: derived from the schema script and the chain's revision,
// so that changing either makes every earlier file run the chain again. Never 0, the version of
// a file no set-up run has finished on.
std::int32_t schema_version();
Result<std::int32_t> read_user_version(sqlite3* db);
// Records that the file is at `schema_version()`.
Result<void> mark_schema_current(sqlite3* db);

// The chain's two backfills on their own: `tasks` rows without a business id get their id, and
// `contact_labels` rows without an update time get the current time.
Result<void> apply_backfills(sqlite3* db);

Result<bool> has_table(sqlite3* db, std::string_view name);
Result<bool> has_column(sqlite3* db, std::string_view table, std::string_view column);
// Nothing when the table does not exist or already has the column.
Result<void> add_column_if_missing(sqlite3* db, std::string_view table, std::string_view column,
                                   std::string_view definition);
// Renames `old_name` to `new_name` only when `new_name` does not exist and `old_name` does.
Result<void> rename_table_if_needed(sqlite3* db, std::string_view old_name,
                                    std::string_view new_name);

// Adds each listed column that is missing. A column whose default is an expression cannot be
// added that way to a table holding rows; there it is added as the general repair adds it and
// its empty cells are filled with the default's value.
Result<void> add_columns_if_missing(sqlite3* db, std::span<const ColumnDef> columns);

Result<void> migrate_assistant_rows_out_of_tenant_members(sqlite3* db);
Result<void> add_auth_accounts_if_needed(sqlite3* db);

Result<void> ensure_current_customers_schema(sqlite3* db);
Result<void> ensure_current_tasks_schema(sqlite3* db);
Result<void> ensure_current_chat_rooms_schema(sqlite3* db);
Result<void> ensure_current_contacts_schema(sqlite3* db);
Result<void> ensure_current_rooms_schema(sqlite3* db);
Result<void> ensure_current_room_members_schema(sqlite3* db);
Result<void> ensure_current_line_group_contact_relations_schema(sqlite3* db);
Result<void> ensure_current_messages_schema(sqlite3* db);
Result<void> ensure_current_task_members_schema(sqlite3* db);
Result<void> ensure_current_task_messages_schema(sqlite3* db);
Result<void> ensure_current_auth_accounts_schema(sqlite3* db);
Result<void> ensure_current_auth_session_schema(sqlite3* db);
Result<void> ensure_current_labels_schema(sqlite3* db);
Result<void> ensure_current_contact_labels_schema(sqlite3* db);

// The general repair: every column that the schema script names and a live table lacks is added
// with its definition made addable (see addable_column_definition).
Result<void> ensure_schema_columns_from_schema_sql(sqlite3* db);

}  // namespace lumo::db
