// The account's database file, its connection pool and the statement runners.
//
// An application keeps one `Database` (managed through its handle). `init_with_account`
// resolves the account's file, and when it differs from the open one builds a new pool on it,
// migrates the file, runs the schema script and puts the new pool in place of the old one.
// Statement calls clone the pool's handle and let go of the slot before they take a connection,
// so a replaced pool lives on until its last user is done.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "lumo/json.h"

#include "db/db_batch_statement.h"
#include "db/db_batch_text.h"
#include "db/db_pool.h"
#include "lumo/result.h"

namespace lumo::db {

using Json = lumo::Json;

// Answers the application data directory, or the platform's reason why there is none.
using DataDirResolver = std::function<Result<std::filesystem::path>()>;

// The settings of the application's pool: 10 connections all opened up front, 30-second
// connection time-out, validation on check-out, 1800-second lifetime, 600-second idle time-out,
// 30-second reaper, errors of connection attempts logged, a connection given back inside a
// transaction rolled back with a warning naming the command, and on every new connection the
// limits of db_reach.h and foreign keys switched off.
PoolConfig default_pool_config();
Result<std::shared_ptr<ConnectionPool>, PoolError> create_pool(const std::filesystem::path& path);

// A database file whose set-up found it damaged (or no database at all).
struct DamagedFile {
  std::filesystem::path path;
  // The account the file belongs to; none for "lumo.db".
  std::optional<std::string> account_id;
};

// What a rebuild did: the damaged file's new name beside it, and the fresh file made current.
struct RebuiltFile {
  std::filesystem::path path;
  std::filesystem::path set_aside;
};

class Database {
 public:
  // Where `db_init` puts the database files; start-up sets it once, before the first call.
  void set_data_dir_resolver(DataDirResolver resolver);

  // Makes the account's file ("lumo.db" without an account, else "lumo-<sanitised id>.db" in
  // the data directory) current. Nothing happens when it is current already. On failure the
  // previous file stays current and the error text says what went wrong.
  Result<void> init_with_account(const DataDirResolver& data_dir,
                                 std::optional<std::string_view> account_id);
  // The same with the resolver given to set_data_dir_resolver.
  Result<void> init_with_account(std::optional<std::string_view> account_id);

  // The file the last failed set-up found damaged, until a set-up of that file succeeds or it is
  // rebuilt.
  [[nodiscard]] std::optional<DamagedFile> damaged_file() const;

  // Moves the damaged file (with its write-ahead log, its shared-memory index and any rollback
  // journal) aside under a time-stamped name in the same folder, then makes a fresh file of
  // that name current. The account's data is a copy of the platform's: the front end fills the
  // fresh file again. Fails, changing nothing, when no file was found damaged.
  Result<RebuiltFile> rebuild_damaged_file(std::chrono::system_clock::time_point now);

  // The file the current pool was opened on.
  [[nodiscard]] std::optional<std::filesystem::path> active_path() const;

  // A connection of the current pool; "Database not initialized" when there is none.
  [[nodiscard]] Result<PooledConnection> get_connection() const;

  // The statement runners. `command` is the command they run for; it names the caller in the
  // warning when a statement leaves a transaction open (the connection is rolled back when it
  // goes back to the pool, so a "BEGIN" never outlives its call).
  //
  // Runs one statement and answers its rows as JSON objects, in the order it yields them.
  Result<Json> query(std::string_view sql, const std::vector<Json>& params,
                     std::string_view command) const;
  // Runs one statement that yields no rows and answers how many rows it changed.
  Result<std::int64_t> execute(std::string_view sql, const std::vector<Json>& params,
                               std::string_view command) const;
  // Runs the statements in order inside one transaction: all of them apply, or none.
  Result<void> execute_batch(std::span<const BatchStatementView> statements,
                             std::string_view command) const;
  // The same for a batch read straight from its payload text, with the same answers.
  Result<void> execute_batch(const TextBatch& batch, std::string_view command) const;

 private:
  // init_with_account without its log line on failure.
  Result<void> set_up(const DataDirResolver& data_dir, std::optional<std::string_view> account_id);
  // Connection and foreign-keys pragma: what every statement call does first.
  Result<PooledConnection> statement_connection(std::string_view command) const;
  template <class Run>
  Result<void> run_batch(std::size_t count, std::string_view command, Run run) const;

  mutable std::shared_mutex m_pool_lock;
  std::shared_ptr<ConnectionPool> m_pool;
  mutable std::shared_mutex m_path_lock;
  std::optional<std::filesystem::path> m_path;
  mutable std::mutex m_resolver_lock;
  DataDirResolver m_resolver;
  mutable std::mutex m_damaged_lock;
  std::optional<DamagedFile> m_damaged;
};

}  // namespace lumo::db
