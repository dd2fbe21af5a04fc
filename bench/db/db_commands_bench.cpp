// The database commands, JSON in and JSON out, beside raw SQLite doing the same statements in
// one transaction and serialising the same rows to JSON; and opening a file (`db_init`) on a new
// account and on a file of an earlier client, beside the same set-up statements run in one raw
// transaction. The ratios to the floors are printed after the table.
//
//   build/bench/bench/db/lumo_db_bench
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include "lumo/json.h"

#include "db/db_commands.h"
#include "db/db_connection.h"
#include "db/db_schema.h"
#include "db/db_schema_sql.h"
#include "db/db_sqlite.h"
#include "db/db_values.h"
#include "ipc/message.h"
#include "lumo/framework/app.h"
#include "lumo/record/bounded_parse.h"
#include "ratio_reporter.h"

namespace {

using Json = lumo::Json;

// The benchmarks' application, never run: the commands reach its database through its handle.
lumo::framework::App& bench_app() {
  static lumo::framework::App app;
  return app;
}

lumo::db::Database& bench_database() {
  return *bench_app().handle().manage<lumo::db::Database>();
}
constexpr int kRows = 10000;
constexpr char kInsert[] =
    "INSERT OR REPLACE INTO bench_rows (id, name, amount, note) VALUES (?, ?, ?, ?)";
constexpr char kSelect[] = "SELECT id, name, amount, note FROM bench_rows ORDER BY id";

// One database file for the whole run, current in the process-wide slot, with 10 000 rows.
struct BenchDb {
  std::filesystem::path dir;
  std::filesystem::path file;

  BenchDb() {
    // Memory-backed when possible, so that the one sync per transaction does not drown the rest.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "lumo-db-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    auto ready = bench_database().init_with_account(
        [this]() -> lumo::Result<std::filesystem::path> { return dir; }, "bench");
    if (!ready)
      throw std::runtime_error(ready.error());
    file = dir / "lumo-bench.db";
    auto created = bench_database().execute(
        "CREATE TABLE IF NOT EXISTS bench_rows (id INTEGER PRIMARY KEY, name TEXT, amount REAL, "
        "note TEXT)",
        {}, "db_execute");
    if (!created)
      throw std::runtime_error(created.error());
  }
  ~BenchDb() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

BenchDb& bench_db() {
  static BenchDb db;
  return db;
}

std::string name_of(int i) {
  return "customer-" + std::to_string(i);
}
double amount_of(int i) {
  return i * 1.25;
}
std::string note_of(int i) {
  return i % 3 == 0 ? std::string("VIP \xE5\xAE\xA2\xE6\x88\xB7") : std::string("regular");
}

// The payload of db_execute_batch as the page sends it.
std::string batch_payload_text() {
  Json statements = Json::array();
  for (int i = 0; i < kRows; ++i)
    statements.push_back({{"sql", kInsert}, {"params", {i, name_of(i), amount_of(i), note_of(i)}}});
  return Json{{"statements", statements}}.dump();
}

const lumo::lib::Command& command(const std::string& name) {
  static const auto commands = lumo::db::db_commands();
  for (const auto& c : commands) {
    if (c.name == name)
      return c;
  }
  throw std::runtime_error("no command " + name);
}

// The command's whole road apart from the transport: the IPC message the page posts is parsed
// as the framework parses it on arrival, then the command reads its arguments, runs and its
// answer is serialised.
std::string message_of(const lumo::lib::Command& c, const std::string& payload_text) {
  return R"({"cmd":")" + c.name + R"(","payload":)" + payload_text + "}";
}

std::string run_message(const lumo::lib::Command& c, const std::string& message) {
  lumo::framework::ipc::TextPayloadCommands text_payloads;
  if (c.takes_payload_text)
    text_payloads.insert(c.name);
  auto parsed = lumo::framework::ipc::parse_message(message, text_payloads);
  if (!parsed)
    throw std::runtime_error(parsed.error());
  const lumo::lib::CallPayload payload{parsed->payload, false, &parsed->repeated_fields,
                                       parsed->payload_text ? &*parsed->payload_text : nullptr};
  auto result = c.body(payload, lumo::lib::CommandContext{bench_app().handle(), {}});
  if (!result)
    throw std::runtime_error(result.error().value.dump());
  return result->dump();
}

std::string run_command(const lumo::lib::Command& c, const std::string& payload_text) {
  return run_message(c, message_of(c, payload_text));
}

void exec(sqlite3* db, const char* sql) {
  if (auto done = lumo::db::exec_batch(db, sql); !done)
    throw std::runtime_error(done.error());
}

void fill_rows() {
  bench_db();
  run_command(command("db_execute_batch"), batch_payload_text());
}

lumo::db::SqliteHandle open_raw() {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(bench_db().file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open the bench file");
  return lumo::db::SqliteHandle(raw);
}

void bind_row(sqlite3_stmt* stmt, int i, const std::string& name, const std::string& note) {
  sqlite3_bind_int64(stmt, 1, i);
  sqlite3_bind_text(stmt, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
  sqlite3_bind_double(stmt, 3, amount_of(i));
  sqlite3_bind_text(stmt, 4, note.c_str(), static_cast<int>(note.size()), SQLITE_STATIC);
}

void BM_CommandExecuteBatch(benchmark::State& state) {
  bench_db();
  const auto& c = command("db_execute_batch");
  const std::string message = message_of(c, batch_payload_text());
  for (auto _ : state)
    benchmark::DoNotOptimize(run_message(c, message));
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The part of the road on the main thread: the batch's IPC message checked as it arrives, beside
// the tree-building bounded parse that did this before.
void BM_BatchMessageOnArrival(benchmark::State& state) {
  const auto& c = command("db_execute_batch");
  const std::string message = message_of(c, batch_payload_text());
  const lumo::framework::ipc::TextPayloadCommands text_payloads = {c.name};
  for (auto _ : state)
    benchmark::DoNotOptimize(lumo::framework::ipc::parse_message(message, text_payloads));
}

void BM_BatchMessageBoundedParse(benchmark::State& state) {
  const std::string message = message_of(command("db_execute_batch"), batch_payload_text());
  for (auto _ : state) {
    benchmark::DoNotOptimize(lumo::record::parse_bounded(
        message, {.max_bytes = lumo::framework::ipc::kMaxMessageBytes,
                  .max_depth = lumo::framework::ipc::kMaxMessageDepth}));
  }
}

// The same 10 000 statements, each prepared afresh like the command does, in one transaction.
void BM_RawExecuteBatch(benchmark::State& state) {
  bench_db();
  auto db = open_raw();
  std::vector<std::string> names, notes;
  for (int i = 0; i < kRows; ++i)
    names.push_back(name_of(i)), notes.push_back(note_of(i));
  for (auto _ : state) {
    exec(db.get(), "BEGIN DEFERRED");
    for (int i = 0; i < kRows; ++i) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db.get(), kInsert, -1, &stmt, nullptr);
      bind_row(stmt, i, names[static_cast<std::size_t>(i)], notes[static_cast<std::size_t>(i)]);
      if (sqlite3_step(stmt) != SQLITE_DONE)
        throw std::runtime_error("insert failed");
      sqlite3_finalize(stmt);
    }
    exec(db.get(), "COMMIT");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The lower bound: one prepared statement reused for all 10 000 rows.
void BM_RawExecuteBatchOnePrepared(benchmark::State& state) {
  bench_db();
  auto db = open_raw();
  std::vector<std::string> names, notes;
  for (int i = 0; i < kRows; ++i)
    names.push_back(name_of(i)), notes.push_back(note_of(i));
  for (auto _ : state) {
    exec(db.get(), "BEGIN DEFERRED");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.get(), kInsert, -1, &stmt, nullptr);
    for (int i = 0; i < kRows; ++i) {
      bind_row(stmt, i, names[static_cast<std::size_t>(i)], notes[static_cast<std::size_t>(i)]);
      if (sqlite3_step(stmt) != SQLITE_DONE)
        throw std::runtime_error("insert failed");
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    exec(db.get(), "COMMIT");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_CommandQuery(benchmark::State& state) {
  fill_rows();
  const auto& c = command("db_query");
  const std::string message =
      message_of(c, Json{{"sql", kSelect}, {"params", Json::array()}}.dump());
  for (auto _ : state)
    benchmark::DoNotOptimize(run_message(c, message));
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The same rows stepped through raw SQLite into JSON objects and serialised.
void BM_RawQuery(benchmark::State& state) {
  fill_rows();
  auto db = open_raw();
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.get(), kSelect, -1, &stmt, nullptr);
    Json rows = Json::array();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      Json row = Json::object();
      row["id"] = sqlite3_column_int64(stmt, 0);
      row["name"] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                                static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
      row["amount"] = sqlite3_column_double(stmt, 2);
      row["note"] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)),
                                static_cast<std::size_t>(sqlite3_column_bytes(stmt, 3)));
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(rows.dump());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// --- Opening a file ------------------------------------------------------------------------

// A folder on the machine's ordinary temporary file system: the set-up run's syncs to disk are
// what these benchmarks measure, so a memory-backed folder would hide them.
struct DiskDir {
  std::filesystem::path path;
  DiskDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-db-init-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~DiskDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

void exec_raw(sqlite3* db, const std::string& sql) {
  if (auto done = lumo::db::exec_batch(db, sql); !done)
    throw std::runtime_error(done.error());
}

lumo::db::SqliteHandle open_file(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK)
    throw std::runtime_error("cannot open " + file.string());
  return lumo::db::SqliteHandle(raw);
}

// A file of an earlier client: retired and renamed tables, tables lacking most of their columns,
// a column under its old name, assistant rows to move, accounts to rebuild and old sessions, each
// with rows.
constexpr int kFixtureRows = 500;

void write_outdated_file(const std::filesystem::path& file) {
  auto db = open_file(file);
  exec_raw(
      db.get(),
      "BEGIN;"
      "CREATE TABLE memos (id TEXT PRIMARY KEY, text TEXT, status TEXT, reminder INTEGER);"
      "CREATE INDEX idx_memos_status ON memos(status);"
      "CREATE TABLE team_conversations (id TEXT PRIMARY KEY, customer TEXT NOT NULL, "
      "updated_at INTEGER);"
      "CREATE TABLE team_messages (id TEXT PRIMARY KEY, conversation_id TEXT, type TEXT, "
      "content TEXT, timestamp INTEGER);"
      "CREATE TABLE chat_rooms (id TEXT PRIMARY KEY, serving_by TEXT);"
      "CREATE TABLE customers (id TEXT PRIMARY KEY, name TEXT);"
      "CREATE TABLE tasks (id TEXT PRIMARY KEY, task_number INTEGER NOT NULL, task_name TEXT "
      "NOT NULL, task_room_id TEXT NOT NULL, created_at INTEGER NOT NULL, last_update_time "
      "INTEGER NOT NULL, customer_id TEXT, status TEXT);"
      "CREATE TABLE contacts (id TEXT PRIMARY KEY, name TEXT);"
      "CREATE TABLE rooms (id TEXT PRIMARY KEY, name TEXT);"
      "CREATE TABLE messages (id TEXT PRIMARY KEY, room_id TEXT, sender_id TEXT, content TEXT, "
      "send_time INTEGER);"
      "CREATE TABLE tenant_members (id TEXT PRIMARY KEY, room_id TEXT, account_id TEXT, "
      "member_id TEXT, type TEXT, service_number_id TEXT);"
      "CREATE TABLE auth_accounts (id TEXT PRIMARY KEY, name TEXT NOT NULL, synced_at "
      "INTEGER, is_deleted INTEGER);"
      "CREATE TABLE auth_sessions (id TEXT PRIMARY KEY, user_id TEXT, token TEXT);"
      "CREATE TABLE labels (id TEXT PRIMARY KEY);"
      "CREATE TABLE contact_labels (id TEXT PRIMARY KEY, contact_id TEXT, label_id TEXT);");
  for (int i = 0; i < kFixtureRows; ++i) {
    const std::string n = std::to_string(i);
    exec_raw(db.get(), "INSERT INTO memos VALUES ('m" + n +
                           "', 'memo', 'open', 0);"
                           "INSERT INTO team_conversations VALUES ('c" +
                           n + "', 'customer', " + n +
                           ");"
                           "INSERT INTO team_messages VALUES ('tm" +
                           n + "', 'c" + n + "', 'text', 'hello', " + n +
                           ");"
                           "INSERT INTO chat_rooms VALUES ('r" +
                           n +
                           "', 'agent');"
                           "INSERT INTO customers VALUES ('cu" +
                           n +
                           "', 'name');"
                           "INSERT INTO tasks VALUES ('t" +
                           n + "', " + n +
                           ", 'task', 'room', 0, 0, 'cu', 'open');"
                           "INSERT INTO contacts VALUES ('co" +
                           n +
                           "', 'name');"
                           "INSERT INTO rooms VALUES ('ro" +
                           n +
                           "', 'room');"
                           "INSERT INTO messages VALUES ('me" +
                           n + "', 'ro" + n + "', 'u', 'hello', " + n +
                           ");"
                           "INSERT INTO tenant_members VALUES ('tm" +
                           n + "', 'r', 'acc', 'a" + n + "', '" +
                           (i % 2 == 0 ? "Assistant" : "agent") +
                           "', 'sn');"
                           "INSERT INTO auth_accounts VALUES ('acc" +
                           n +
                           "', 'A', 1, 0);"
                           "INSERT INTO auth_sessions VALUES ('s" +
                           n +
                           "', 'u', 'token');"
                           "INSERT INTO labels VALUES ('l" +
                           n +
                           "');"
                           "INSERT INTO contact_labels VALUES ('cl" +
                           n + "', 'co" + n + "', 'l" + n + "');");
  }
  exec_raw(db.get(), "COMMIT");
}

// The set-up run's statements on a raw connection with SQLite's default settings, all inside one
// transaction: the chain, the schema script, the chain again.
void raw_set_up_in_one_transaction(const std::filesystem::path& file) {
  auto db = open_file(file);
  exec_raw(db.get(), "BEGIN");
  for (int pass = 0; pass < 3; ++pass) {
    auto done = pass == 1 ? lumo::db::exec_batch(db.get(), std::string(lumo::db::schema_sql()))
                          : lumo::db::apply_migrations(db.get());
    if (!done)
      throw std::runtime_error(done.error());
  }
  exec_raw(db.get(), "COMMIT");
}

void init_account(const std::filesystem::path& dir, const std::string& account) {
  auto ready = bench_database().init_with_account(
      [&dir]() -> lumo::Result<std::filesystem::path> { return dir; }, account);
  if (!ready)
    throw std::runtime_error(ready.error());
}

// `db_init` of an account whose file does not exist yet. Each iteration opens another account;
// the previous pool closes when the new one takes its place, inside the measured time.
void BM_InitNewAccount(benchmark::State& state) {
  DiskDir dir;
  int n = 0;
  for (auto _ : state)
    init_account(dir.path, "new-" + std::to_string(n++));
  init_account(dir.path, "parked");  // the last pool lets go of its file before the folder goes
}

void BM_RawNewAccountOneTransaction(benchmark::State& state) {
  DiskDir dir;
  int n = 0;
  for (auto _ : state)
    raw_set_up_in_one_transaction(dir.path / ("raw-" + std::to_string(n++) + ".db"));
}

// Runs `set_up(n)` on the n-th fresh copy of a file an earlier client left (as "lumo-old-<n>.db"
// in a folder of its own); the copying is outside the measured time.
template <class SetUp>
void on_outdated_copies(benchmark::State& state, const DiskDir& dir, SetUp set_up) {
  const auto fixture = dir.path / "outdated.template";
  write_outdated_file(fixture);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(fixture, dir.path / ("lumo-old-" + std::to_string(n) + ".db"));
    state.ResumeTiming();
    set_up(n++);
  }
}

// `db_init` of an account whose file an earlier client left.
void BM_InitOutdatedFile(benchmark::State& state) {
  DiskDir dir;
  on_outdated_copies(state, dir,
                     [&](int n) { init_account(dir.path, "old-" + std::to_string(n)); });
  init_account(dir.path, "parked");
}

void BM_RawOutdatedFileOneTransaction(benchmark::State& state) {
  DiskDir dir;
  on_outdated_copies(state, dir, [&](int n) {
    raw_set_up_in_one_transaction(dir.path / ("lumo-old-" + std::to_string(n) + ".db"));
  });
}

BENCHMARK(BM_CommandExecuteBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchMessageOnArrival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchMessageBoundedParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawExecuteBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawExecuteBatchOnePrepared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitNewAccount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawNewAccountOneTransaction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitOutdatedFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawOutdatedFileOneTransaction)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return lumo::bench::run_with_ratios(
      argc, argv,
      {{"BM_CommandExecuteBatch", "BM_RawExecuteBatchOnePrepared", 2.5},
       {"BM_InitNewAccount", "BM_RawNewAccountOneTransaction", 5.0},
       {"BM_InitOutdatedFile", "BM_RawOutdatedFileOneTransaction", 10.0}});
}
