/*
 * Brings the tables of an existing database file up to the shape of the schema script and fills in
 * data that older files lack. apply_migrations runs the chain of steps in a fixed order and stops
 * at the first error. The steps look at the file through has_table and has_column before changing
 * its structure, so the chain can run again on a file that is partly or fully up to date. Tables
 * that are absent are mostly skipped, since the script creates them whole. schema_version,
 * read_user_version and mark_schema_current supply the number that tells whether a file has been
 * through the current chain.
 */
#include "db/db_schema.h"

#include <fmt/format.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "db/db_schema_scan.h"
#include "db/db_schema_sql.h"
#include "db/db_sqlite.h"

namespace lumo::db {
namespace {

Result<void> exec(sqlite3* db, std::string_view sql) {
  return exec_batch(db, std::string(sql));
}

// Stops at the first failure. Statements before it stay applied unless the caller wraps the list
// in in_savepoint.
Result<void> exec_all(sqlite3* db, std::initializer_list<std::string_view> statements) {
  for (const auto sql : statements) {
    if (auto done = exec(db, sql); !done)
      return done;
  }
  return {};
}

// Runs `body` inside a savepoint: either all of its statements stay applied or none does.
template <class Body>
Result<void> in_savepoint(sqlite3* db, std::string_view name, Body body) {
  // Outside a transaction the savepoint starts one, and releasing it commits; inside one it nests,
  // and the outer transaction decides.
  if (auto begun = exec(db, fmt::format("SAVEPOINT {}", name)); !begun)
    return begun;
  auto done = body();
  // ROLLBACK TO undoes the changes but leaves the savepoint open, so it has to be released as
  // well. The results of both are ignored so that the caller gets the error of the body.
  if (!done) {
    (void)exec(db, fmt::format("ROLLBACK TO {}", name));
    (void)exec(db, fmt::format("RELEASE {}", name));
    return done;
  }
  return exec(db, fmt::format("RELEASE {}", name));
}

Result<bool> has_rows(sqlite3* db, std::string_view table) {
  // A table name cannot be a bound parameter, so it goes into the text and must be a plain
  // identifier.
  auto stmt = prepare_single(db, fmt::format("SELECT EXISTS(SELECT 1 FROM {})", table));
  if (!stmt)
    return fail(std::move(stmt.error()));
  // SELECT EXISTS gives one row even for an empty table, so anything else is an error and not "no
  // rows".
  if (sqlite3_step(stmt->get()) != SQLITE_ROW)
    return fail(sqlite_error(db));
  return sqlite3_column_int(stmt->get(), 0) != 0;
}

// "(strftime('%s', 'now') * 1000)" out of "INTEGER NOT NULL DEFAULT (strftime(...) * 1000)":
// the default of a definition when it is an expression, else empty.
std::string_view expression_default(std::string_view definition) {
  // The match is exact: upper case, single spaces and an opening parenthesis. "INTEGER DEFAULT 0"
  // therefore gives an empty result.
  const auto at = definition.find(" DEFAULT (");
  if (at == std::string_view::npos)
    return {};
  // Keeps the parenthesis and everything after it, so the default has to be the last part of the
  // definition.
  return definition.substr(at + std::string_view(" DEFAULT ").size());
}

// Raised whenever a step of the chain changes in a way the schema script does not show: a file
// marked with an earlier version then runs the chain again.
constexpr std::uint32_t kChainRevision = 1;

Result<void> backfill_task_business_ids(sqlite3* db) {
  // has_column is also false when the table itself is missing, so no separate check for tasks is
  // needed.
  auto business = has_column(db, "tasks", "business_id");
  if (!business)
    return fail(std::move(business.error()));
  if (!*business)
    return {};
  return exec(db,
              "UPDATE tasks SET business_id = id WHERE business_id IS NULL OR business_id = ''");
}

// The caller must make sure that the table exists. strftime returns the seconds as text, so they
// are cast before being turned into milliseconds: '1700000000' becomes 1700000000000. Rows that
// already have a time keep it, which makes a second run harmless.
Result<void> backfill_contact_label_times(sqlite3* db) {
  return exec(
      db,
      "UPDATE contact_labels SET updated_at = CAST(strftime('%s', 'now') AS INTEGER) * 1000 "
      "WHERE updated_at IS NULL");
}

// Whether the file has every one of the tables.
Result<bool> tables_exist(sqlite3* db, std::initializer_list<std::string_view> tables) {
  for (const auto table : tables) {
    auto exists = has_table(db, table);
    if (!exists)
      return fail(std::move(exists.error()));
    if (!*exists)
      return false;
  }
  return true;
}

// The search pieces of the rows a file held before the pieces' tables and triggers existed (the
// schema script creates both; from then on the triggers keep them). Runs once the tables are
// there and only while a table is still empty.
Result<void> backfill_search_grams(sqlite3* db) {
  struct Backfill {
    std::string_view grams;
    std::string_view source;
    std::string_view fill;
  };
  // The recursive query yields each start position n of a text, from 1 to its length minus 2, and
  // the outer one cuts three characters there: "Abcd" gives "abc" and "bcd". A text of one or two
  // characters still enters with n = 1 but is dropped by the outer condition. OR IGNORE passes
  // over a piece that a unique key refuses, such as the second "aaa" of "aaaa".
  for (const Backfill step :
       {Backfill{"client_search_grams", "clients",
                 "INSERT OR IGNORE INTO client_search_grams (gram, client_id) "
                 "SELECT substr(lower(text), n, 3), id FROM (WITH RECURSIVE piece(id, text, n) AS ("
                 "SELECT id, name, 1 FROM clients UNION ALL "
                 "SELECT id, alias, 1 FROM clients WHERE alias IS NOT NULL UNION ALL "
                 "SELECT id, text, n + 1 FROM piece WHERE n < length(text) - 2) "
                 "SELECT id, text, n FROM piece) WHERE n <= length(text) - 2 "
                 "AND NOT EXISTS (SELECT 1 FROM client_search_grams)"},
        Backfill{"customer_search_grams", "customers",
                 "INSERT OR IGNORE INTO customer_search_grams (gram, customer_id) "
                 "SELECT substr(lower(text), n, 3), id FROM (WITH RECURSIVE piece(id, text, n) AS ("
                 "SELECT id, company, 1 FROM customers WHERE company IS NOT NULL UNION ALL "
                 "SELECT id, text, n + 1 FROM piece WHERE n < length(text) - 2) "
                 "SELECT id, text, n FROM piece) WHERE n <= length(text) - 2 "
                 "AND NOT EXISTS (SELECT 1 FROM customer_search_grams)"}}) {
    auto tables = tables_exist(db, {step.grams, step.source});
    if (!tables)
      return fail(std::move(tables.error()));
    // Only this pair is skipped; the other one may still need filling.
    if (!*tables)
      continue;
    if (auto done = exec(db, step.fill); !done)
      return done;
  }
  return {};
}

// The pieces that replaced rows left behind before the "replace" triggers existed: a piece stays
// only while its row's texts still hold it.
Result<void> prune_stale_search_grams(sqlite3* db) {
  struct Prune {
    std::string_view grams;
    std::string_view source;
    std::string_view prune;
  };
  // The pieces were stored in lower case, so the texts are lowered before the comparison. A null
  // alias or company makes its test null, which counts as no match. Pieces whose client or
  // customer no longer exists are deleted too, because the subquery then finds no row.
  for (const Prune step :
       {Prune{"client_search_grams", "clients",
              "DELETE FROM client_search_grams WHERE NOT EXISTS (SELECT 1 FROM clients c WHERE "
              "c.id = client_id AND (instr(lower(c.name), gram) > 0 OR "
              "instr(lower(c.alias), gram) > 0))"},
        Prune{"customer_search_grams", "customers",
              "DELETE FROM customer_search_grams WHERE NOT EXISTS (SELECT 1 FROM customers c "
              "WHERE c.id = customer_id AND instr(lower(c.company), gram) > 0)"}}) {
    auto tables = tables_exist(db, {step.grams, step.source});
    if (!tables)
      return fail(std::move(tables.error()));
    if (!*tables)
      continue;
    if (auto done = exec(db, step.prune); !done)
      return done;
  }
  return {};
}

// Gives an empty string when the script has no such table; the callers turn that into an error of
// their own.
std::string create_statement_for(std::string_view table) {
  auto statement = create_table_statement(schema_sql(), table);
  return statement ? *statement : std::string();
}

Result<void> rebuild_auth_accounts(sqlite3* db) {
  // Clears away a leftover of the temporary table. CREATE TABLE IF NOT EXISTS would otherwise keep
  // it, together with its old shape and rows.
  if (auto dropped = exec(db, "DROP TABLE IF EXISTS auth_accounts_v2"); !dropped)
    return dropped;
  std::string create = create_statement_for("auth_accounts");
  if (create.empty())
    return fail(std::string("schema script has no auth_accounts table"));
  constexpr std::string_view kName = "CREATE TABLE IF NOT EXISTS auth_accounts ";
  // Replaces by length without comparing, so the statement in the script has to begin with exactly
  // the text of kName, including the space at its end.
  create.replace(0, kName.size(), "CREATE TABLE IF NOT EXISTS auth_accounts_v2 ");
  // Only these columns survive the rebuild. A column added to auth_accounts in the script has to
  // be listed here too, or its values are lost when an old file is converted.
  constexpr std::string_view kColumns =
      "id, name, mobile, email, country_code, login_type, online_id, person_room_id, "
      "system_account_id, login_status, is_mute, account_type, is_initial, updated_at";
  // SQLite cannot reshape a table freely, so the rows are copied into a new one that then takes
  // over the name. The old table must be dropped before the rename, as its name is still taken.
  // The savepoint keeps a failure between these steps from leaving the file without its accounts.
  return in_savepoint(db, "lumo_auth_accounts_rebuild", [&]() -> Result<void> {
    return exec_all(
        db, {create,
             fmt::format("INSERT OR REPLACE INTO auth_accounts_v2 ({0}) SELECT {0} "
                         "FROM auth_accounts WHERE id IS NOT NULL",
                         kColumns),
             "DROP TABLE auth_accounts", "ALTER TABLE auth_accounts_v2 RENAME TO auth_accounts"});
  });
}

}  // namespace

Result<bool> has_table(sqlite3* db, std::string_view name) {
  auto stmt = prepare_single(
      db, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)");
  if (!stmt)
    return fail(std::move(stmt.error()));
  // SQLITE_STATIC means SQLite keeps the pointer without copying; `name` outlives the statement,
  // which ends with this function. The comparison is case-sensitive, so the name must be spelled
  // as it was created.
  if (sqlite3_bind_text64(stmt->get(), 1, name.data(), name.size(), SQLITE_STATIC, SQLITE_UTF8) !=
      SQLITE_OK)
    return fail(sqlite_error(db));
  if (sqlite3_step(stmt->get()) != SQLITE_ROW)
    return fail(sqlite_error(db));
  return sqlite3_column_int(stmt->get(), 0) != 0;
}

Result<bool> has_column(sqlite3* db, std::string_view table, std::string_view column) {
  auto stmt = prepare_single(db, fmt::format("PRAGMA table_info({})", table));
  if (!stmt)
    return fail(std::move(stmt.error()));
  while (true) {
    const int rc = sqlite3_step(stmt->get());
    if (rc == SQLITE_DONE)
      return false;
    if (rc != SQLITE_ROW)
      return fail(sqlite_error(db));
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), 1));
    // Asked for after the text: the length then belongs to the UTF-8 form that was just fetched.
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt->get(), 1));
    if (name != nullptr && std::string_view(name, size) == column)
      return true;
  }
}

Result<void> add_column_if_missing(sqlite3* db, std::string_view table, std::string_view column,
                                   std::string_view definition) {
  auto table_exists = has_table(db, table);
  if (!table_exists)
    return fail(std::move(table_exists.error()));
  // A missing table counts as success, so callers who need the column afterwards must check for
  // the table themselves.
  if (!*table_exists)
    return {};
  auto column_exists = has_column(db, table, column);
  if (!column_exists)
    return fail(std::move(column_exists.error()));
  if (*column_exists)
    return {};
  // The definition must be one that ALTER TABLE accepts; SQLite refuses PRIMARY KEY and UNIQUE
  // here, for example.
  return exec(db, fmt::format("ALTER TABLE {} ADD COLUMN {} {}", table, column, definition));
}

Result<void> rename_table_if_needed(sqlite3* db, std::string_view old_name,
                                    std::string_view new_name) {
  auto new_exists = has_table(db, new_name);
  if (!new_exists)
    return fail(std::move(new_exists.error()));
  // When both tables exist, neither is touched and the rows of the old one stay where they are.
  if (*new_exists)
    return {};
  auto old_exists = has_table(db, old_name);
  if (!old_exists)
    return fail(std::move(old_exists.error()));
  if (!*old_exists)
    return {};
  return exec(db, fmt::format("ALTER TABLE {} RENAME TO {}", old_name, new_name));
}

Result<void> add_columns_if_missing(sqlite3* db, std::span<const ColumnDef> columns) {
  for (const auto& column : columns) {
    // Definitions with a constant default or none go straight to the plain addition at the end of
    // the loop.
    const auto expression = expression_default(column.definition);
    if (!expression.empty()) {
      auto table_exists = has_table(db, column.table);
      if (!table_exists)
        return fail(std::move(table_exists.error()));
      if (!*table_exists)
        continue;
      auto column_exists = has_column(db, column.table, column.name);
      if (!column_exists)
        return fail(std::move(column_exists.error()));
      if (*column_exists)
        continue;
      // Asked only after the table is known to exist, because has_rows fails on a missing one. An
      // empty table can take the full definition, expression included.
      auto rows = has_rows(db, column.table);
      if (!rows)
        return fail(std::move(rows.error()));
      if (*rows) {
        // SQLite refuses an expression default on a table that holds rows: add the column
        // without it and give the existing rows the value the default would have given them.
        const std::string addable = addable_column_definition(column.definition);
        if (auto added = add_column_if_missing(db, column.table, column.name, addable); !added)
          return added;
        // With " DEFAULT (strftime('%s', 'now') * 1000)" the rows already there get the current
        // time in milliseconds. Only null values are filled.
        if (auto filled = exec(db, fmt::format("UPDATE {0} SET {1} = {2} WHERE {1} IS NULL",
                                               column.table, column.name, expression));
            !filled)
          return filled;
        // The column exists by now, so the plain addition below must not be reached.
        continue;
      }
    }
    if (auto added = add_column_if_missing(db, column.table, column.name, column.definition);
        !added)
      return added;
  }
  return {};
}

Result<void> migrate_assistant_rows_out_of_tenant_members(sqlite3* db) {
  // The target table is created before anything else is looked at, so it exists afterwards even in
  // a file without tenant_members.
  const std::string create = create_statement_for("tenant_assistant_cache");
  if (create.empty())
    return fail(std::string("schema script has no tenant_assistant_cache table"));
  if (auto created = exec(db, create); !created)
    return created;
  auto members = has_table(db, "tenant_members");
  if (!members)
    return fail(std::move(members.error()));
  if (!*members)
    return {};
  // The SELECT below names columns that an older tenant_members may lack, and would fail to
  // prepare without them.
  if (auto added = add_columns_if_missing(db, columns::kTenantMembersColumns); !added)
    return added;
  auto member_id = has_column(db, "tenant_members", "member_id");
  if (!member_id)
    return fail(std::move(member_id.error()));
  if (!*member_id)
    return {};
  // Copy and delete belong together: a deletion without its copy would lose the rows. Only rows
  // with both a service number and a member id are copied, but every row of type "assistant", in
  // upper or lower case, is deleted. A null type counts as no assistant. Running it again finds
  // nothing to move.
  return in_savepoint(db, "lumo_assistant_move", [&]() -> Result<void> {
    return exec(db,
                "INSERT OR REPLACE INTO tenant_assistant_cache (tenant_id, service_number_id, "
                "assistant_id, name, avatar_id, status, update_time) "
                "SELECT tenant_id, service_number_id, member_id, name, avatar_id, status, "
                "update_time FROM tenant_members "
                "WHERE LOWER(COALESCE(type, '')) = 'assistant' "
                "AND COALESCE(service_number_id, '') <> '' AND COALESCE(member_id, '') <> '';\n"
                "DELETE FROM tenant_members WHERE LOWER(COALESCE(type, '')) = 'assistant';");
  });
}

Result<void> add_auth_accounts_if_needed(sqlite3* db) {
  auto exists = has_table(db, "auth_accounts");
  if (!exists)
    return fail(std::move(exists.error()));
  if (*exists)
    return {};
  const std::string create = create_statement_for("auth_accounts");
  if (create.empty())
    return fail(std::string("schema script has no auth_accounts table"));
  return exec(db, create);
}

Result<void> ensure_current_customers_schema(sqlite3* db) {
  return add_columns_if_missing(db, columns::kCustomersColumns);
}

Result<void> ensure_current_tasks_schema(sqlite3* db) {
  // Columns first: the backfill passes over the table while business_id is missing.
  if (auto added = add_columns_if_missing(db, columns::kTasksColumns); !added)
    return added;
  return backfill_task_business_ids(db);
}

Result<void> ensure_current_chat_rooms_schema(sqlite3* db) {
  auto exists = has_table(db, "chat_rooms");
  if (!exists)
    return fail(std::move(exists.error()));
  if (*exists) {
    auto serving_by = has_column(db, "chat_rooms", "serving_by");
    if (!serving_by)
      return fail(std::move(serving_by.error()));
    auto agent_name = has_column(db, "chat_rooms", "agent_name");
    if (!agent_name)
      return fail(std::move(agent_name.error()));
    // The rename has to come before the missing columns are added. Once a new, empty agent_name
    // existed, the rename could not happen and the old values would stay behind in serving_by. If
    // both columns exist already, nothing is renamed.
    if (*serving_by && !*agent_name) {
      if (auto renamed = exec(db, "ALTER TABLE chat_rooms RENAME COLUMN serving_by TO agent_name");
          !renamed)
        return renamed;
    }
  }
  return add_columns_if_missing(db, columns::kChatRoomsColumns);
}

Result<void> ensure_current_contacts_schema(sqlite3* db) {
  return add_columns_if_missing(db, columns::kContactsColumns);
}

Result<void> ensure_current_rooms_schema(sqlite3* db) {
  return add_columns_if_missing(db, columns::kRoomsColumns);
}

Result<void> ensure_current_room_members_schema(sqlite3* db) {
  return add_columns_if_missing(db, columns::kRoomMembersColumns);
}

Result<void> ensure_current_line_group_contact_relations_schema(sqlite3* db) {
  return add_columns_if_missing(db, columns::kLineGroupContactRelationsColumns);
}

Result<void> ensure_current_messages_schema(sqlite3* db) {
  return add_columns_if_missing(db, columns::kMessagesColumns);
}

Result<void> ensure_current_task_members_schema(sqlite3* db) {
  return add_columns_if_missing(db, columns::kTaskMembersColumns);
}

Result<void> ensure_current_task_messages_schema(sqlite3* db) {
  return add_columns_if_missing(db, columns::kTaskMessagesColumns);
}

Result<void> ensure_current_auth_accounts_schema(sqlite3* db) {
  auto exists = has_table(db, "auth_accounts");
  if (!exists)
    return fail(std::move(exists.error()));
  if (!*exists)
    return {};
  // The rebuild copies a fixed list of columns, so those an old table lacks are added before it
  // runs.
  if (auto added = add_columns_if_missing(db, columns::kAuthAccountsColumns); !added)
    return added;
  auto synced_at = has_column(db, "auth_accounts", "synced_at");
  if (!synced_at)
    return fail(std::move(synced_at.error()));
  auto is_deleted = has_column(db, "auth_accounts", "is_deleted");
  if (!is_deleted)
    return fail(std::move(is_deleted.error()));
  // Either of these two columns marks the old shape. The rebuild does not copy them.
  if (!*synced_at && !*is_deleted)
    return {};
  return rebuild_auth_accounts(db);
}

Result<void> ensure_current_auth_session_schema(sqlite3* db) {
  auto exists = has_table(db, "auth_sessions");
  if (!exists)
    return fail(std::move(exists.error()));
  if (!*exists)
    return {};
  auto account_id = has_column(db, "auth_sessions", "account_id");
  if (!account_id)
    return fail(std::move(account_id.error()));
  auto user_id = has_column(db, "auth_sessions", "user_id");
  if (!user_id)
    return fail(std::move(user_id.error()));
  // The current shape has account_id and no user_id. Any other combination leads to the drop
  // below, which also deletes the stored sessions.
  if (*account_id && !*user_id)
    return add_columns_if_missing(db, columns::kAuthSessionsColumns);
  // Sessions of the old shape are discarded; the schema script creates the table anew.
  return exec_all(
      db, {"DROP INDEX IF EXISTS idx_auth_sessions_account",
           "DROP INDEX IF EXISTS idx_auth_sessions_user", "DROP TABLE IF EXISTS auth_sessions"});
}

Result<void> ensure_current_labels_schema(sqlite3* db) {
  auto exists = has_table(db, "labels");
  if (!exists)
    return fail(std::move(exists.error()));
  if (!*exists)
    return {};
  return add_columns_if_missing(db, columns::kLabelsColumns);
}

Result<void> ensure_current_contact_labels_schema(sqlite3* db) {
  auto exists = has_table(db, "contact_labels");
  if (!exists)
    return fail(std::move(exists.error()));
  // add_columns_if_missing would pass over a missing table, but the backfill after it would fail
  // on one.
  if (!*exists)
    return {};
  if (auto added = add_columns_if_missing(db, columns::kContactLabelsColumns); !added)
    return added;
  return backfill_contact_label_times(db);
}

// Compares the file with the script itself, column by column, and so also adds columns that none
// of the fixed lists names. Existing columns are left alone, even if their definition differs from
// the script.
Result<void> ensure_schema_columns_from_schema_sql(sqlite3* db) {
  for (const auto& table : scan_schema_tables(schema_sql())) {
    if (table.columns.empty())
      continue;
    auto exists = has_table(db, table.name);
    if (!exists)
      return fail(std::move(exists.error()));
    if (!*exists)
      continue;
    for (const auto& column : table.columns) {
      // The definition is first turned into a form that can be added to an existing table.
      const std::string definition = addable_column_definition(column.definition);
      if (auto added = add_column_if_missing(db, table.name, column.name, definition); !added)
        return added;
    }
  }
  return {};
}

// No transaction is opened around the whole chain, so steps finished before an error stay applied.
// A new step must therefore cope with a file on which it has already run.
Result<void> apply_migrations(sqlite3* db) {
  using Step = Result<void> (*)(sqlite3*);
  if (auto done =
          exec_all(db, {"DROP INDEX IF EXISTS idx_memos_status",
                        "DROP INDEX IF EXISTS idx_memos_reminder", "DROP TABLE IF EXISTS memos"});
      !done)
    return done;
  // The renames have to run before anything creates the tenant tables: rename_table_if_needed does
  // nothing once the new name exists, and the old rows would stay in the team tables.
  if (auto done = rename_table_if_needed(db, "team_conversations", "tenant_conversations"); !done)
    return done;
  if (auto done = rename_table_if_needed(db, "team_messages", "tenant_messages"); !done)
    return done;
  // An index moves with its renamed table but keeps its own name, so the old ones are dropped here
  // and created under new names below.
  if (auto done = exec_all(db, {"DROP INDEX IF EXISTS idx_team_conversations_updated",
                                "DROP INDEX IF EXISTS idx_team_messages_conversation"});
      !done)
    return done;
  if (auto done = migrate_assistant_rows_out_of_tenant_members(db); !done)
    return done;

  struct TableIndex {
    std::string_view table;
    std::string_view create;
  };
  for (const TableIndex index :
       {TableIndex{"tenant_conversations",
                   "CREATE INDEX IF NOT EXISTS idx_tenant_conversations_updated ON "
                   "tenant_conversations(updated_at)"},
        TableIndex{"tenant_messages",
                   "CREATE INDEX IF NOT EXISTS idx_tenant_messages_conversation ON "
                   "tenant_messages(conversation_id, timestamp)"}}) {
    // IF NOT EXISTS covers only the index; creating one on a missing table is an error.
    auto exists = has_table(db, index.table);
    if (!exists)
      return fail(std::move(exists.error()));
    if (!*exists)
      continue;
    if (auto done = exec(db, index.create); !done)
      return done;
  }

  if (auto done = add_columns_if_missing(db, columns::kEarlyColumns); !done)
    return done;

  // Run in the order listed. The assistant move appears here a second time and changes nothing if
  // its first run already moved the rows. The two search steps follow each other so that pieces
  // are filled in before stale ones are removed.
  for (const Step step :
       {ensure_current_customers_schema, ensure_current_tasks_schema,
        ensure_current_chat_rooms_schema, ensure_current_contacts_schema,
        ensure_current_rooms_schema, ensure_current_room_members_schema,
        migrate_assistant_rows_out_of_tenant_members,
        ensure_current_line_group_contact_relations_schema, ensure_current_messages_schema,
        ensure_current_task_members_schema, ensure_current_task_messages_schema,
        add_auth_accounts_if_needed, ensure_current_auth_accounts_schema,
        ensure_current_auth_session_schema, ensure_current_labels_schema,
        ensure_current_contact_labels_schema, backfill_search_grams, prune_stale_search_grams}) {
    if (auto done = step(db); !done)
      return done;
  }

  // The session step above may just have dropped this table, and the index cannot be created
  // without it.
  auto sessions = has_table(db, "auth_sessions");
  if (!sessions)
    return fail(std::move(sessions.error()));
  if (*sessions) {
    if (auto done = exec(db,
                         "CREATE INDEX IF NOT EXISTS idx_auth_sessions_account ON "
                         "auth_sessions(account_id)");
        !done)
      return done;
  }
  return ensure_schema_columns_from_schema_sql(db);
}

// Worked out once, on the first call, and then kept. Any changed byte of the script, even in a
// comment, gives a different number, apart from a rare hash collision.
std::int32_t schema_version() {
  static const std::int32_t version = [] {
    // FNV-1a over the script and the revision, folded into the positive range of the pragma.
    std::uint32_t hash = 2166136261u;
    const auto mix = [&hash](unsigned char byte) {
      hash ^= byte;
      hash *= 16777619u;
    };
    // The cast makes the result the same whether plain char is signed or not.
    for (const char c : schema_sql())
      mix(static_cast<unsigned char>(c));
    // Mixes in the revision byte by byte, lowest first, so byte order does not matter: revision 1
    // adds 1, 0, 0, 0.
    for (int shift = 0; shift < 32; shift += 8)
      mix(static_cast<unsigned char>(kChainRevision >> shift));
    const auto folded = static_cast<std::int32_t>(hash & 0x7fffffffu);
    // A file that was never marked reads as 0, so 0 must not be a valid version: a hash of
    // 0x80000000 loses its top bit, becomes 0 and is returned as 1.
    return folded == 0 ? 1 : folded;
  }();
  return version;
}

Result<std::int32_t> read_user_version(sqlite3* db) {
  auto stmt = prepare_single(db, "PRAGMA user_version");
  if (!stmt)
    return fail(std::move(stmt.error()));
  if (sqlite3_step(stmt->get()) != SQLITE_ROW)
    return fail(sqlite_error(db));
  return static_cast<std::int32_t>(sqlite3_column_int(stmt->get(), 0));
}

Result<void> mark_schema_current(sqlite3* db) {
  return exec(db, fmt::format("PRAGMA user_version = {}", schema_version()));
}

// Fills data only and adds no columns. Both updates touch just the rows that lack a value, so
// repeated calls are harmless.
Result<void> apply_backfills(sqlite3* db) {
  if (auto done = backfill_task_business_ids(db); !done)
    return done;
  // Unlike the tasks backfill, the one for contact labels does not look for its table.
  auto labels = has_table(db, "contact_labels");
  if (!labels)
    return fail(std::move(labels.error()));
  if (!*labels)
    return {};
  return backfill_contact_label_times(db);
}

}  // namespace lumo::db
