// The migration chain on files shaped like those of earlier versions, built here with SQL.
#include <gtest/gtest.h>

#include <ctime>

#include "db/db_schema.h"
#include "db/db_schema_scan.h"
#include "db/db_schema_sql.h"
#include "db_test_support.h"

namespace lumo::db {
namespace {

using testing::RawDb;
using testing::TempDir;
using Rows = std::vector<std::vector<std::string>>;

// gtest builds a new fixture for each test, so each test starts from its own empty file. A test
// shapes the old tables through db with plain SQL, runs the set-up, then reads the result back
// through the same connection. Cells are compared as text, with SQL NULL read as the word NULL, so
// an empty string and a NULL stay distinct in the expectations.
class MigrationTest : public ::testing::Test {
 protected:
  // The set-up run: the chain, the schema script, the chain again.
  Result<void> set_up_file() const {
    // The chain has to come before the script. A rename is skipped when its target already exists,
    // so if the script made an empty tenant_conversations first, the rows of team_conversations
    // would stay behind in the old table. The first error ends the run and is handed back as it
    // is.
    if (auto first = apply_migrations(db.get()); !first)
      return first;
    if (auto script = exec_batch(db.get(), std::string(schema_sql())); !script)
      return script;
    // The second pass meets the tables the script has just made. On a new file the first pass
    // leaves only two tables, and its column repair skips tables that do not exist yet.
    return apply_migrations(db.get());
  }

  // A failed ASSERT in a helper returns from the helper only: the calling test is marked as failed
  // but goes on with its next line.
  void expect_set_up() const {
    auto done = set_up_file();
    ASSERT_TRUE(done.has_value()) << done.error();
  }

  // The comparison with sqlite_master is case-sensitive, although SQLite itself ignores case in
  // table names. The name goes into the SQL unescaped, so pass plain names without quotes.
  [[nodiscard]] bool table_exists(const std::string& name) const {
    return db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '" + name +
                     "'") == "1";
  }

  [[nodiscard]] bool index_exists(const std::string& name) const {
    return db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '" + name +
                     "'") == "1";
  }

  [[nodiscard]] bool column_exists(const std::string& table, const std::string& column) const {
    const auto names = db.column_names(table);
    return std::find(names.begin(), names.end(), column) != names.end();
  }

  // Every table's definition and content, to compare whole files.
  [[nodiscard]] Rows snapshot() const {
    // The schema entries come first, then the rows of each table. Both queries are sorted, because
    // two snapshots are compared element by element and a changed order alone would count as a
    // difference.
    Rows all = db.rows("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    for (const auto& table :
         db.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      for (auto row : db.rows("SELECT * FROM " + table[0] + " ORDER BY rowid")) {
        // The table name in front keeps equal rows of two tables apart, so a row that moved from
        // one table to another shows up as a change.
        row.insert(row.begin(), table[0]);
        all.push_back(std::move(row));
      }
    }
    return all;
  }

  // Keep dir declared before db: members are initialised in this order and the path of db comes
  // from dir. Destruction runs the other way round, so db goes while dir still exists.
  TempDir dir;
  RawDb db{dir.path() / "old.db"};
};

TEST_F(MigrationTest, ABrandNewFileGetsTheWholeSchema) {
  ASSERT_TRUE(apply_migrations(db.get()).has_value());
  // The chain alone creates these two tables even in an empty file; the rest come from the script.
  EXPECT_EQ(db.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (Rows{{"auth_accounts"}, {"tenant_assistant_cache"}}));
  expect_set_up();
  // Both counts are exact, so a table or index added to the schema needs a new number here.
  // SQLite's internal tables are left out by their sqlite_ prefix, and the indexes it makes by
  // itself for keys by their NULL sql.
  EXPECT_EQ(
      db.scalar(
          "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
      "40");
  EXPECT_EQ(
      db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
      "47");
}

// A room's pages run newest first by sequence (else send time) and step back by it: on a file
// made before that index, the set-up run adds it and the page read seeks instead of sorting.
TEST_F(MigrationTest, AnEarlierMessagesTableGainsTheRoomPageIndex) {
  // The table is made from the current script's own statement, so it has the current columns and
  // lacks only the index. The test therefore depends on the index step and not on the column
  // repair.
  const auto messages = create_table_statement(schema_sql(), "messages");
  ASSERT_TRUE(messages.has_value());
  db.exec(*messages);
  db.exec("CREATE INDEX idx_messages_room_time ON messages(room_id, send_time)");
  db.exec(
      "INSERT INTO messages (id, room_id, content_type, sequence, send_time) VALUES "
      "('m1', 'r1', 'text', 1, 10), ('m2', 'r1', 'text', 2, 20)");
  ASSERT_FALSE(index_exists("idx_messages_room_order"));
  expect_set_up();
  EXPECT_TRUE(index_exists("idx_messages_room_order"));
  // The last column of EXPLAIN QUERY PLAN holds the readable step. SQLite uses an index on an
  // expression only if the query writes that same expression, so the COALESCE here has to stay in
  // step with the index definition.
  std::string plan;
  for (const auto& row :
       db.rows("EXPLAIN QUERY PLAN SELECT * FROM messages WHERE room_id = 'r1' AND "
               "COALESCE(is_deleted, 0) = 0 AND sequence IS NOT NULL AND COALESCE(sequence, "
               "send_time) < 2 ORDER BY COALESCE(sequence, send_time) DESC LIMIT 50"))
    plan += row.back() + "\n";
  EXPECT_NE(plan.find("idx_messages_room_order"), std::string::npos) << plan;
  // SQLite reports a temporary B-tree when it has to sort the rows itself. Its absence shows that
  // the index already delivers them in descending order, so LIMIT 50 can stop early.
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM messages"), "2");
}

// The client search reads the three-character pieces of names, aliases and companies: a file
// made before their tables gets the pieces of the rows it holds, and later writes keep them.
TEST_F(MigrationTest, AnEarlierFileGainsTheSearchPiecesOfItsRows) {
  // Only the two tables are created, without the piece tables or triggers, so the rows inserted
  // below cannot get pieces until the set-up runs.
  for (const auto* table : {"clients", "customers"}) {
    const auto create = create_table_statement(schema_sql(), table);
    ASSERT_TRUE(create.has_value());
    db.exec(*create);
  }
  db.exec(
      "INSERT INTO clients (id, name, alias, service_number_id, joined_at, last_interaction) "
      "VALUES ('c1', 'Abcd', '老客戶', 's', 1, 1), ('c2', 'xy', NULL, 's', 1, 1)");
  db.exec(
      "INSERT INTO customers (id, name, company) VALUES ('c1', 'Abcd', '大公司'), ('c2', 'xy', "
      "NULL)");
  expect_set_up();
  // The parameter id takes a whole condition such as client_id = 'c1', because the two piece
  // tables name their key column differently.
  const auto pieces = [this](const std::string& table, const std::string& id) {
    return db.rows("SELECT gram FROM " + table + " WHERE " + id + " ORDER BY gram");
  };
  // Pieces are lower-cased windows of three characters: 'Abcd' gives abc and bcd, and the three
  // characters of the alias give one piece. Length counts in characters, not bytes.
  EXPECT_EQ(pieces("client_search_grams", "client_id = 'c1'"),
            (Rows{{"abc"}, {"bcd"}, {"老客戶"}}));
  // 'xy' is shorter than three characters and the alias is NULL, so this client has no pieces at
  // all.
  EXPECT_EQ(pieces("client_search_grams", "client_id = 'c2'"), Rows{});
  // For customers only the company yields pieces; the name 'Abcd' adds none.
  EXPECT_EQ(pieces("customer_search_grams", "customer_id = 'c1'"), (Rows{{"大公司"}}));
  // the triggers take over: a rename replaces the client's pieces
  db.exec("UPDATE clients SET name = 'Wxyz' WHERE id = 'c2'");
  EXPECT_EQ(pieces("client_search_grams", "client_id = 'c2'"), (Rows{{"wxy"}, {"xyz"}}));
  // a second set-up run adds nothing twice
  expect_set_up();
  // Three pieces of c1 and two of the renamed c2 make five. A repeated fill without a check for
  // existing pairs would raise the number.
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM client_search_grams"), "5");
}

// A replaced row keeps no pieces of its old texts; a row an insert leaves alone keeps its own.
TEST_F(MigrationTest, AReplacedRowKeepsOnlyThePiecesOfItsNewTexts) {
  // Here the set-up comes first, so the pieces come from the triggers and not from the fill of
  // existing rows.
  expect_set_up();
  db.exec(
      "INSERT INTO clients (id, name, alias, service_number_id, joined_at, last_interaction) "
      "VALUES ('c1', 'Abcd', '老客戶', 's', 1, 1);"
      "INSERT INTO customers (id, name, company) VALUES ('c1', 'Abcd', '大公司')");
  const auto pieces = [this](const std::string& table, const std::string& id) {
    return db.rows("SELECT gram FROM " + table + " WHERE " + id + " ORDER BY gram");
  };
  // One step of a sequence: the statement to run and the pieces that c1 must have afterwards in
  // each table.
  struct Case {
    std::string statement;
    Rows clients;
    Rows customers;
  };
  // The steps build on each other, so their order matters. The ignored insert leaves the row and
  // its pieces alone. The replace with 'Abce' swaps bcd for bce and loses the alias piece, while
  // the four-character company gives two pieces. The last replace leaves only texts too short or
  // NULL, hence no pieces. SQLite fires delete triggers for a REPLACE only when recursive_triggers
  // is on, so a delete trigger alone is not enough to clear old pieces.
  const Case cases[] = {
      {"INSERT OR IGNORE INTO clients (id, name, service_number_id, joined_at, last_interaction) "
       "VALUES ('c1', 'Other', 's', 1, 1);"
       "INSERT OR IGNORE INTO customers (id, name, company) VALUES ('c1', 'x', 'Elsewhere')",
       Rows{{"abc"}, {"bcd"}, {"老客戶"}}, Rows{{"大公司"}}},
      {"INSERT OR REPLACE INTO clients (id, name, alias, service_number_id, joined_at, "
       "last_interaction) VALUES ('c1', 'Abce', NULL, 's', 1, 1);"
       "INSERT OR REPLACE INTO customers (id, name, company) VALUES ('c1', 'x', '新公司行')",
       Rows{{"abc"}, {"bce"}}, Rows{{"公司行"}, {"新公司"}}},
      {"INSERT OR REPLACE INTO clients (id, name, service_number_id, joined_at, last_interaction) "
       "VALUES ('c1', 'xy', 's', 1, 1);"
       "INSERT OR REPLACE INTO customers (id, name, company) VALUES ('c1', 'x', NULL)",
       Rows{}, Rows{}},
  };
  for (const auto& step : cases) {
    db.exec(step.statement);
    EXPECT_EQ(pieces("client_search_grams", "client_id = 'c1'"), step.clients) << step.statement;
    EXPECT_EQ(pieces("customer_search_grams", "customer_id = 'c1'"), step.customers)
        << step.statement;
  }
}

// A file whose replaced rows left pieces behind before that loses them on its next set-up run.
TEST_F(MigrationTest, TheStalePiecesOfAnEarlierFileAreDropped) {
  expect_set_up();
  // Three stale pieces are planted by hand: one that is not in c1's name, one for a client that
  // does not exist, and one that is not in the customer's company. Setting user_version to 0 gives
  // the file the number of one where it was never set, so the next run does not take it for a
  // finished file.
  db.exec(
      "INSERT INTO clients (id, name, alias, service_number_id, joined_at, last_interaction) "
      "VALUES ('c1', 'Abcd', NULL, 's', 1, 1);"
      "INSERT INTO customers (id, name, company) VALUES ('c1', 'Abcd', '大公司');"
      "INSERT INTO client_search_grams VALUES ('old', 'c1'), ('abc', 'gone');"
      "INSERT INTO customer_search_grams VALUES ('舊公司', 'c1');"
      "PRAGMA user_version = 0");
  expect_set_up();
  // The piece abc stays for c1 but goes for 'gone': a row is judged by piece and client together,
  // not by the piece alone.
  EXPECT_EQ(db.rows("SELECT gram, client_id FROM client_search_grams ORDER BY gram"),
            (Rows{{"abc", "c1"}, {"bcd", "c1"}}));
  EXPECT_EQ(db.rows("SELECT gram FROM customer_search_grams"), (Rows{{"大公司"}}));
}

TEST_F(MigrationTest, TeamTablesAreRenamedToTenantTables) {
  db.exec(
      "CREATE TABLE team_conversations (id TEXT PRIMARY KEY, customer TEXT NOT NULL, updated_at "
      "INTEGER);"
      "CREATE INDEX idx_team_conversations_updated ON team_conversations(updated_at);"
      "CREATE TABLE team_messages (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, type TEXT "
      "NOT NULL,"
      " timestamp INTEGER);"
      "CREATE INDEX idx_team_messages_conversation ON team_messages(conversation_id, timestamp);"
      "INSERT INTO team_conversations VALUES ('c1', 'Ann', 5);"
      "INSERT INTO team_messages VALUES ('m1', 'c1', 'text', 7);");
  expect_set_up();
  EXPECT_FALSE(table_exists("team_conversations"));
  EXPECT_FALSE(table_exists("team_messages"));
  EXPECT_EQ(db.rows("SELECT id, customer, updated_at FROM tenant_conversations"),
            (Rows{{"c1", "Ann", "5"}}));
  EXPECT_EQ(db.rows("SELECT id, conversation_id, timestamp FROM tenant_messages"),
            (Rows{{"m1", "c1", "7"}}));
  // SQLite keeps an index's name when its table is renamed. The old indexes have to be dropped
  // explicitly, or they would live on beside the new ones and cost time on each write.
  EXPECT_FALSE(index_exists("idx_team_conversations_updated"));
  EXPECT_FALSE(index_exists("idx_team_messages_conversation"));
  EXPECT_TRUE(index_exists("idx_tenant_conversations_updated"));
  EXPECT_TRUE(index_exists("idx_tenant_messages_conversation"));
  // The general repair gave the renamed tables the columns of the schema.
  EXPECT_TRUE(column_exists("tenant_conversations", "related_tasks"));
  EXPECT_TRUE(column_exists("tenant_messages", "ai_context"));
}

// With both tables present the rename has no free target. The rows are neither merged nor moved,
// and each table keeps its own.
TEST_F(MigrationTest, TeamTablesBesideTenantTablesAreLeftAlone) {
  db.exec(
      "CREATE TABLE team_conversations (id TEXT PRIMARY KEY, customer TEXT);"
      "CREATE TABLE tenant_conversations (id TEXT PRIMARY KEY, customer TEXT NOT NULL, updated_at "
      "INTEGER);"
      "INSERT INTO team_conversations VALUES ('old', 'a');"
      "INSERT INTO tenant_conversations VALUES ('new', 'b', 1);");
  expect_set_up();
  EXPECT_EQ(db.rows("SELECT id FROM team_conversations"), (Rows{{"old"}}));
  EXPECT_EQ(db.rows("SELECT id FROM tenant_conversations"), (Rows{{"new"}}));
}

// The table goes even though it still holds a row. SQLite drops a table's indexes along with it.
TEST_F(MigrationTest, MemosAreDroppedWithTheirIndexes) {
  db.exec(
      "CREATE TABLE memos (id TEXT PRIMARY KEY, status TEXT, remind_at INTEGER);"
      "CREATE INDEX idx_memos_status ON memos(status);"
      "CREATE INDEX idx_memos_reminder ON memos(remind_at);"
      "INSERT INTO memos VALUES ('x', 'open', 1);");
  expect_set_up();
  EXPECT_FALSE(table_exists("memos"));
  EXPECT_FALSE(index_exists("idx_memos_status"));
  EXPECT_FALSE(index_exists("idx_memos_reminder"));
}

TEST_F(MigrationTest, AssistantRowsMoveOutOfTenantMembers) {
  db.exec(
      "CREATE TABLE tenant_members (member_id TEXT NOT NULL, room_id TEXT, account_id TEXT);"
      "INSERT INTO tenant_members (member_id, room_id) VALUES ('human', 'r1');");
  // The first pass adds the columns the move reads; fill them like an older client did.
  ASSERT_TRUE(migrate_assistant_rows_out_of_tenant_members(db.get()).has_value());
  // The rows cover each outcome: bot1 and bot2 are complete and differ in the case of their type,
  // bot3 and bot4 have an empty or NULL service number, one row has no member id, and the last is
  // an ordinary member.
  db.exec(
      "INSERT INTO tenant_members (member_id, tenant_id, service_number_id, name, type, status, "
      "update_time) VALUES"
      " ('bot1', 't1', 'sn1', 'Robot', 'Assistant', 'on', 11),"
      " ('bot2', 't1', 'sn2', 'AI', 'ASSISTANT', 'off', 12),"
      " ('bot3', 't1', '', 'Lost', 'assistant', 'on', 13),"
      " ('bot4', 't1', NULL, 'Lost too', 'assistant', 'on', 14),"
      " ('', 't1', 'sn1', 'No id', 'assistant', 'on', 15),"
      " ('member', 't1', 'sn1', 'Person', 'member', 'on', 16);");
  expect_set_up();
  // Only complete rows are copied, and the type is matched without regard to case.
  EXPECT_EQ(
      db.rows("SELECT tenant_id, service_number_id, assistant_id, name, status, update_time "
              "FROM tenant_assistant_cache ORDER BY assistant_id"),
      (Rows{{"t1", "sn1", "bot1", "Robot", "on", "11"}, {"t1", "sn2", "bot2", "AI", "off", "12"}}));
  // The delete reaches further than the copy: assistant rows without a usable key leave the
  // members table too, although they are not cached. The row 'human' predates the tenant_id column
  // and reads as an empty string, not NULL.
  EXPECT_EQ(db.rows("SELECT member_id, tenant_id FROM tenant_members ORDER BY member_id"),
            (Rows{{"human", ""}, {"member", "t1"}}));
}

TEST_F(MigrationTest, AnInterruptedAssistantMoveIsUndoneWhole) {
  // A trigger of the test's own makes the delete fail after the copy has run: the copy must go.
  db.exec(
      "CREATE TABLE tenant_members (member_id TEXT NOT NULL, tenant_id TEXT, service_number_id "
      "TEXT,"
      " name TEXT, avatar_id TEXT, status TEXT, type TEXT, update_time INTEGER);"
      "INSERT INTO tenant_members (member_id, tenant_id, service_number_id, type)"
      " VALUES ('bot', 't', 's', 'assistant');"
      "CREATE TRIGGER refuse_delete BEFORE DELETE ON tenant_members"
      " BEGIN SELECT RAISE(ABORT, 'delete refused'); END;");
  // The chain is called directly because a failure is expected here, and expect_set_up asserts
  // success.
  const auto done = apply_migrations(db.get());
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "delete refused");
  EXPECT_EQ(db.rows("SELECT member_id FROM tenant_members"), (Rows{{"bot"}}));
  // Copy and delete stand or fall together. If the copy stayed, the assistant would be in both
  // tables; the cache table itself remains, but empty.
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM tenant_assistant_cache"), "0");
  // sqlite3_get_autocommit returns 1 when no transaction is open. A transaction left open after
  // the error would swallow later writes on this connection until someone ended it.
  EXPECT_EQ(sqlite3_get_autocommit(db.get()), 1) << "left inside a transaction";
}

TEST_F(MigrationTest, ServingByBecomesAgentName) {
  db.exec(
      "CREATE TABLE chat_rooms (id TEXT PRIMARY KEY, serving_by TEXT);"
      "INSERT INTO chat_rooms VALUES ('r1', 'Agent Smith');");
  expect_set_up();
  EXPECT_FALSE(column_exists("chat_rooms", "serving_by"));
  // The old value is carried over under the new column name. The added text columns read as empty
  // strings rather than NULL, and is_read starts at 1, so earlier rooms do not turn up as unread.
  EXPECT_EQ(db.rows("SELECT id, agent_name, name, status, room_type, is_read FROM chat_rooms"),
            (Rows{{"r1", "Agent Smith", "", "", "", "1"}}));
}

// When both columns exist, the rename would clash, so neither value overwrites the other and the
// old column stays.
TEST_F(MigrationTest, ServingByBesideAgentNameIsKept) {
  db.exec(
      "CREATE TABLE chat_rooms (id TEXT PRIMARY KEY, serving_by TEXT, agent_name TEXT);"
      "INSERT INTO chat_rooms VALUES ('r1', 'old', 'new');");
  expect_set_up();
  EXPECT_EQ(db.rows("SELECT serving_by, agent_name FROM chat_rooms"), (Rows{{"old", "new"}}));
}

TEST_F(MigrationTest, TasksGetTheirOwnIdAsBusinessId) {
  db.exec(
      "CREATE TABLE tasks (id TEXT PRIMARY KEY, task_number INTEGER NOT NULL, task_name TEXT NOT "
      "NULL,"
      " status TEXT NOT NULL DEFAULT 'in_progress', task_room_id TEXT NOT NULL, created_at INTEGER "
      "NOT NULL,"
      " last_update_time INTEGER NOT NULL);"
      "INSERT INTO tasks (id, task_number, task_name, task_room_id, created_at, last_update_time) "
      "VALUES"
      " ('t1', 1, 'one', 'r', 0, 0), ('t2', 2, 'two', 'r', 0, 0);");
  // This step runs alone first so that business_id exists and the test can set it to an empty
  // string and to a value of its own.
  ASSERT_TRUE(ensure_current_tasks_schema(db.get()).has_value());
  db.exec(
      "UPDATE tasks SET business_id = '' WHERE id = 't2'; INSERT INTO tasks (id, task_number, "
      "task_name,"
      " task_room_id, created_at, last_update_time, business_id) VALUES ('t3', 3, 'three', 'r', 0, "
      "0, 'b9');");
  expect_set_up();
  // An empty business_id is replaced by the task's id, as for t2, while a value already set, such
  // as b9, is left alone.
  EXPECT_EQ(db.rows("SELECT id, business_id, unread_count FROM tasks ORDER BY id"),
            (Rows{{"t1", "t1", "0"}, {"t2", "t2", "0"}, {"t3", "b9", "0"}}));
}

// The user_id column marks the old layout. Such a table is replaced rather than repaired, so its
// sessions are lost and those users have no stored session afterwards.
TEST_F(MigrationTest, OldSessionsWithUserIdAreDiscarded) {
  db.exec(
      "CREATE TABLE auth_sessions (id TEXT PRIMARY KEY, user_id TEXT, token TEXT);"
      "CREATE INDEX idx_auth_sessions_user ON auth_sessions(user_id);"
      "INSERT INTO auth_sessions VALUES ('s', 'u', 'secret');");
  expect_set_up();
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM auth_sessions"), "0");
  EXPECT_FALSE(column_exists("auth_sessions", "user_id"));
  EXPECT_FALSE(index_exists("idx_auth_sessions_user"));
  EXPECT_TRUE(index_exists("idx_auth_sessions_account"));
  EXPECT_EQ(
      db.column_names("auth_sessions"),
      (std::vector<std::string>{"id", "account_id", "token", "is_new_user", "current_tenant_id",
                                "current_tenant_info", "created_at", "updated_at"}));
}

// Without a user_id column the table is extended in place: the session and its token survive, the
// tenant is NULL and is_new_user is 0.
TEST_F(MigrationTest, SessionsWithAccountIdGainTheTenantColumns) {
  db.exec(
      "CREATE TABLE auth_sessions (id TEXT PRIMARY KEY, account_id TEXT NOT NULL, token TEXT NOT "
      "NULL,"
      " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
      "INSERT INTO auth_sessions VALUES ('s', 'a', 'tok', 1, 2);");
  expect_set_up();
  EXPECT_EQ(
      db.rows("SELECT id, account_id, token, current_tenant_id, is_new_user FROM auth_sessions"),
      (Rows{{"s", "a", "tok", "NULL", "0"}}));
}

TEST_F(MigrationTest, AuthAccountsWithSyncColumnsAreRebuilt) {
  // SQLite lets a TEXT PRIMARY KEY hold NULL, which is how the third row gets in without an id.
  // The rebuild leaves that row out and keeps the other two.
  db.exec(
      "CREATE TABLE auth_accounts (id TEXT PRIMARY KEY, name TEXT NOT NULL, mobile TEXT,"
      " updated_at INTEGER NOT NULL, synced_at INTEGER, is_deleted INTEGER DEFAULT 0);"
      "INSERT INTO auth_accounts (id, name, mobile, updated_at, synced_at) VALUES"
      " ('a1', 'Ann', '0912', 1000, 5), ('a2', 'Bob', NULL, 2000, NULL), (NULL, 'Nobody', NULL, "
      "3000, NULL);");
  expect_set_up();
  EXPECT_FALSE(table_exists("auth_accounts_v2"));
  // Exact list and order: synced_at and is_deleted are gone, which adding columns alone could not
  // achieve.
  EXPECT_EQ(
      db.column_names("auth_accounts"),
      (std::vector<std::string>{"id", "name", "mobile", "email", "country_code", "login_type",
                                "online_id", "person_room_id", "system_account_id", "login_status",
                                "is_mute", "account_type", "is_initial", "updated_at"}));
  EXPECT_EQ(
      db.rows("SELECT id, name, mobile, is_mute, is_initial, updated_at FROM auth_accounts ORDER "
              "BY id"),
      (Rows{{"a1", "Ann", "0912", "0", "0", "1000"}, {"a2", "Bob", "NULL", "0", "0", "2000"}}));
  // The rebuild fills auth_accounts_v2 and then gives it the final name. The stored definition
  // must not mention the working name any more.
  EXPECT_EQ(db.scalar("SELECT sql FROM sqlite_master WHERE name = 'auth_accounts'")
                .find("auth_accounts_v2"),
            std::string::npos);
}

TEST_F(MigrationTest, AnInterruptedAuthAccountsRebuildLosesNoAccount) {
  // A row the new table refuses (a NULL name) makes the copy fail part-way.
  db.exec(
      "CREATE TABLE auth_accounts (id TEXT PRIMARY KEY, name TEXT, updated_at INTEGER, synced_at "
      "INTEGER);"
      "INSERT INTO auth_accounts VALUES ('a1', 'Ann', 1000, 1), ('a2', NULL, 2000, 2);");
  const auto done = apply_migrations(db.get());
  ASSERT_FALSE(done.has_value());
  // The message names the working table, so it was the copy that failed, at the row a2.
  EXPECT_EQ(done.error(), "NOT NULL constraint failed: auth_accounts_v2.name");
  EXPECT_FALSE(table_exists("auth_accounts_v2"));
  // That synced_at can still be read shows that the original table is in place. Dropping it before
  // the copy had succeeded would have lost both accounts.
  EXPECT_EQ(db.rows("SELECT id, name, synced_at FROM auth_accounts ORDER BY id"),
            (Rows{{"a1", "Ann", "1"}, {"a2", "NULL", "2"}}));
  EXPECT_EQ(sqlite3_get_autocommit(db.get()), 1) << "left inside a transaction";
}

// SQLite refuses to add a column with a non-constant default to a table that has rows. The time
// columns therefore have to be added another way and filled for the existing rows, or such a file
// could not be opened.
TEST_F(MigrationTest, NonEmptyTablesLackingTimeColumnsStillOpen) {
  db.exec(
      "CREATE TABLE auth_accounts (id TEXT PRIMARY KEY, name TEXT NOT NULL);"
      "INSERT INTO auth_accounts VALUES ('a1', 'Ann');"
      "CREATE TABLE labels (id TEXT PRIMARY KEY);"
      "INSERT INTO labels VALUES ('l1'), ('l2');"
      "CREATE TABLE contact_labels (label_id TEXT NOT NULL, contact_id TEXT NOT NULL);"
      "INSERT INTO contact_labels VALUES ('l1', 'c1');");
  // The clock is read on both sides of the set-up, so the stamps must fall between the two
  // readings however long the run takes.
  const auto before = static_cast<long long>(std::time(nullptr));
  expect_set_up();
  const auto after = static_cast<long long>(std::time(nullptr));
  for (const std::string sql :
       {"SELECT updated_at FROM auth_accounts", "SELECT created_at FROM labels",
        "SELECT updated_at FROM labels", "SELECT updated_at FROM contact_labels"}) {
    const auto values = db.rows(sql);
    ASSERT_FALSE(values.empty()) << sql;
    for (const auto& value : values) {
      // An ASSERT, because std::stoll throws on the text NULL.
      ASSERT_NE(value[0], "NULL") << sql;
      const long long ms = std::stoll(value[0]);
      // The stamps are whole seconds times 1000: second 1700000000 is stored as 1700000000000. The
      // remainder is therefore 0, and dividing by 1000 gives a value to compare with std::time.
      EXPECT_EQ(ms % 1000, 0) << sql;
      EXPECT_GE(ms / 1000, before) << sql;
      EXPECT_LE(ms / 1000, after) << sql;
    }
  }
  EXPECT_EQ(db.rows("SELECT id, name FROM labels ORDER BY id"), (Rows{{"l1", ""}, {"l2", ""}}));
}

// In an empty table SQLite accepts the computed default, so here the column keeps its NOT NULL and
// its expression, unlike in a table with rows.
TEST_F(MigrationTest, EmptyTablesLackingTimeColumnsGetTheirDefault) {
  db.exec("CREATE TABLE labels (id TEXT PRIMARY KEY);");
  expect_set_up();
  // The name notnull is quoted because it is also an SQLite keyword.
  const auto info = db.rows(
      "SELECT \"notnull\", dflt_value FROM pragma_table_info('labels') WHERE name = 'updated_at'");
  EXPECT_EQ(info, (Rows{{"1", "strftime('%s', 'now') * 1000"}}));
  db.exec("INSERT INTO labels (id) VALUES ('new')");
  EXPECT_EQ(std::stoll(db.scalar("SELECT updated_at FROM labels")) % 1000, 0);
}

TEST_F(MigrationTest, TheGeneralRepairAddsColumnsOnlyTheScriptNames) {
  // Each table holds a row and lacks columns that the script defines with constraints. SQLite
  // cannot add a PRIMARY KEY column, nor a NOT NULL one without a non-NULL default, so the
  // script's definitions cannot be used word for word.
  db.exec(
      "CREATE TABLE todos (id TEXT PRIMARY KEY, title TEXT);"
      "INSERT INTO todos VALUES ('t', 'x');"
      "CREATE TABLE sync_queue (entity TEXT NOT NULL);"
      "INSERT INTO sync_queue VALUES ('rooms');"
      "CREATE TABLE tenant_members (member_id TEXT NOT NULL, room_id TEXT NOT NULL);"
      "INSERT INTO tenant_members VALUES ('m', 'r');");
  expect_set_up();
  EXPECT_EQ(db.rows("SELECT id, title, room_id, status FROM todos"),
            (Rows{{"t", "x", "NULL", "NULL"}}));
  // Stripped definitions: no NOT NULL, no primary key, constant defaults kept.
  EXPECT_EQ(
      db.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('sync_queue') "
              "WHERE name IN ('id', 'created_at', 'retry_count') ORDER BY cid"),
      (Rows{{"id", "INTEGER", "0", "NULL", "0"},
            {"created_at", "INTEGER", "0", "NULL", "0"},
            {"retry_count", "INTEGER", "0", "0", "0"}}));
  // tenant_id comes with an empty string as its default, while mute has no default and stays NULL
  // in the row that was there before.
  EXPECT_EQ(db.rows("SELECT member_id, tenant_id, mute FROM tenant_members"),
            (Rows{{"m", "", "NULL"}}));
}

// ALTER TABLE appends each new column at the end, so this list also records the order in which the
// chain adds them. Swapping two additions changes the layout of repaired files and fails here.
TEST_F(MigrationTest, ListColumnsComeInTheirOrder) {
  db.exec("CREATE TABLE customers (id TEXT PRIMARY KEY, name TEXT NOT NULL);");
  expect_set_up();
  EXPECT_EQ(db.column_names("customers"), (std::vector<std::string>{"id",
                                                                    "name",
                                                                    "avatar",
                                                                    "status",
                                                                    "phone",
                                                                    "email",
                                                                    "company",
                                                                    "channels",
                                                                    "tags",
                                                                    "source",
                                                                    "first_contact",
                                                                    "last_contact",
                                                                    "total_conversations",
                                                                    "satisfaction",
                                                                    "notes",
                                                                    "remark_name",
                                                                    "entry_source_id",
                                                                    "updated_at",
                                                                    "synced_at",
                                                                    "is_deleted"}));
}

// One file brings together a table rename, a column rename, a rebuild and the filling of time
// columns. With two chain runs in each set-up, the chain passes over it four times.
TEST_F(MigrationTest, TwoFullPassesChangeNothingMore) {
  db.exec(
      "CREATE TABLE team_conversations (id TEXT PRIMARY KEY, customer TEXT NOT NULL, updated_at "
      "INTEGER);"
      "INSERT INTO team_conversations VALUES ('c', 'x', 1);"
      "CREATE TABLE chat_rooms (id TEXT PRIMARY KEY, serving_by TEXT);"
      "INSERT INTO chat_rooms VALUES ('r', 's');"
      "CREATE TABLE auth_accounts (id TEXT PRIMARY KEY, name TEXT NOT NULL, synced_at INTEGER);"
      "INSERT INTO auth_accounts VALUES ('a', 'A', 1);"
      "CREATE TABLE labels (id TEXT PRIMARY KEY);"
      "INSERT INTO labels VALUES ('l');");
  expect_set_up();
  const Rows once = snapshot();
  expect_set_up();
  // The comparison includes the stamps in labels, so a later pass may not stamp the rows again,
  // and definitions have to stay the same down to their text.
  EXPECT_EQ(snapshot(), once);
}

TEST_F(MigrationTest, MissingTablesAreSkippedBeforeTheScriptCreatesThem) {
  // The repair only extends tables that exist. Creating them is left to the script, so an empty
  // file stays empty.
  ASSERT_TRUE(ensure_schema_columns_from_schema_sql(db.get()).has_value());
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master"), "0");
  // A missing table counts as nothing to do, not as an error; otherwise the first pass would fail
  // on any file that lacks one of the tables.
  ASSERT_TRUE(add_column_if_missing(db.get(), "nowhere", "x", "TEXT").has_value());
  ASSERT_TRUE(rename_table_if_needed(db.get(), "nowhere", "somewhere").has_value());
  EXPECT_FALSE(table_exists("somewhere"));
}

// SQLite would accept either spelling in a query, but these checks compare case. A caller has to
// pass names exactly as they were created, or an existing column is reported as missing.
TEST_F(MigrationTest, TableAndColumnChecksAreExact) {
  db.exec("CREATE TABLE Probe (Value TEXT);");
  EXPECT_EQ(has_table(db.get(), "Probe"), true);
  EXPECT_EQ(has_table(db.get(), "probe"), false);
  EXPECT_EQ(has_column(db.get(), "Probe", "Value"), true);
  EXPECT_EQ(has_column(db.get(), "Probe", "value"), false);
  // Asking for a column of a table that does not exist gives false, so callers need no separate
  // check for the table.
  EXPECT_EQ(has_column(db.get(), "missing", "Value"), false);
}

}  // namespace
}  // namespace lumo::db
