#include "db/db_connection.h"

#include <fcntl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>

#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "db/db_file.h"
#include "db/db_reach.h"
#include "db/db_schema.h"
#include "db/db_schema_sql.h"
#include "db/db_sqlite.h"
#include "db/db_text.h"
#include "db/db_values.h"
#include "logging/logging.h"

namespace lumo::db {
namespace {

constexpr std::string_view kTarget = "app_lib::db::connection";
constexpr char kForeignKeysOff[] = "PRAGMA foreign_keys = OFF;";
// A database file and the files the engine keeps beside it, by the suffix of their names.
constexpr const char* kCompanionSuffixes[] = {"", "-wal", "-shm", "-journal"};

// Taking a lock can fail (std::system_error); the caller turns that into its error text.
template <class Lock, class Mutex>
std::optional<Lock> take(Mutex& mutex) {
  try {
    return std::optional<Lock>(std::in_place, mutex);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// Binds and runs a prepared statement that must yield no rows; answers the change count. The
// statement is reset first and after, so one statement serves any number of runs.
// `Params` is a JSON array's values or a text batch's mapped ones.
template <class Params>
Result<std::int64_t> run_prepared(sqlite3* db, sqlite3_stmt* stmt, const Params& params) {
  // Every parameter is bound again below (their count is checked), so no binding of an earlier
  // run is left to clear.
  sqlite3_reset(stmt);
  if (auto bound = bind_params(stmt, params); !bound)
    return fail(std::move(bound.error()));
  const auto changes_before = sqlite3_total_changes64(db);
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  if (rc == SQLITE_ROW)
    return fail(std::string("Execute returned results - did you mean to call query?"));
  if (rc != SQLITE_DONE)
    return fail(sqlite_error(db));
  // sqlite3_changes64 keeps the count of the connection's last INSERT, UPDATE or DELETE; a
  // statement that changed nothing must not report that older count.
  if (sqlite3_total_changes64(db) == changes_before)
    return std::int64_t{0};
  return static_cast<std::int64_t>(sqlite3_changes64(db));
}

// Prepares, binds and runs one statement that must yield no rows; answers the change count.
Result<std::int64_t> run_statement(sqlite3* db, std::string_view sql,
                                   const std::vector<Json>& params) {
  auto stmt = prepare_single(db, sql);
  if (!stmt)
    return fail(std::move(stmt.error()));
  return run_prepared(db, stmt->get(), params);
}

// The prepared statements of one batch by their text, so that a text the batch repeats is
// prepared once and then reset and rebound. Only the first few distinct texts are kept: a
// batch of many different statements prepares the rest one by one, as a single call would.
class BatchStatements {
 public:
  explicit BatchStatements(sqlite3* db) : m_db(db) {}

  template <class Params>
  Result<std::int64_t> run(std::string_view sql, const Params& params) {
    for (auto& [text, stmt] : m_prepared) {
      if (text == sql)
        return run_prepared(m_db, stmt.get(), params);
    }
    auto stmt = prepare_single(m_db, sql);
    if (!stmt)
      return fail(std::move(stmt.error()));
    auto ran = run_prepared(m_db, stmt->get(), params);
    if (m_prepared.size() < kKept)
      m_prepared.emplace_back(sql, std::move(*stmt));
    return ran;
  }

 private:
  static constexpr std::size_t kKept = 16;
  sqlite3* m_db;
  // The texts point into the batch, which outlives this object.
  std::vector<std::pair<std::string_view, StatementHandle>> m_prepared;
};

// Write-ahead logging, where the file system allows it: a committed statement then costs an
// append to the log instead of a sync of the whole file, and readers no longer wait for a
// writer. With `synchronous = NORMAL` a commit survives a crash of the application; only a
// failure of the machine itself can take back the last commits, never the file's integrity.
// The mode is stored in the file; the synchronous setting is per connection.
Result<void> use_write_ahead_log(sqlite3* db) {
  auto stmt = prepare_single(db, "PRAGMA journal_mode = WAL");
  if (!stmt)
    return fail(std::move(stmt.error()));
  if (sqlite3_step(stmt->get()) != SQLITE_ROW)
    return fail(sqlite_error(db));
  const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), 0));
  // Elsewhere (no shared memory for the log) the file keeps its rollback journal and full syncs.
  if (mode == nullptr || std::string_view(mode) != "wal")
    return {};
  return exec_batch(db, "PRAGMA synchronous = NORMAL");
}

// Why a set-up run failed; `damaged_file` when the engine found the file damaged.
struct SetupFailure {
  std::string message;
  bool damaged_file = false;
};

// The engine's last result on `db` says whether the failure of `text` was the file's own damage.
std::unexpected<SetupFailure> setup_failed(sqlite3* db, std::string text) {
  return std::unexpected(
      SetupFailure{std::move(text), is_damaged_file_code(sqlite3_extended_errcode(db))});
}

Result<void, SetupFailure> setup_file(sqlite3* db) {
  // A file that a finished run marked with this build's schema version skips the chain.
  auto version = read_user_version(db);
  if (!version)
    return setup_failed(db,
                        fmt::format("应用数据库迁移失败: {}. 可能需要删除旧数据库文件重新初始化。",
                                    version.error()));
  const bool current = *version == schema_version();
  if (!current) {
    logging::info(kTarget, "正在应用数据库迁移...");
    if (auto migrated = apply_migrations(db); !migrated)
      return setup_failed(
          db, fmt::format("应用数据库迁移失败: {}. 可能需要删除旧数据库文件重新初始化。",
                          migrated.error()));
  }
  logging::info(kTarget, "正在初始化数据库表结构...");
  if (auto created = exec_batch(db, std::string(schema_sql())); !created)
    return setup_failed(
        db, fmt::format("初始化数据库表结构失败: {}. 可能原因：数据库文件损坏或权限不足。",
                        created.error()));
  logging::info(kTarget, "正在校验数据库表结构...");
  auto checked = current ? apply_backfills(db) : apply_migrations(db);
  if (checked && !current)
    checked = mark_schema_current(db);
  if (!checked)
    return setup_failed(
        db, fmt::format("校验数据库表结构失败: {}. 可能需要删除旧数据库文件重新初始化。",
                        checked.error()));
  return {};
}

// Builds a pool on `path` and brings the file to the current schema.
Result<std::shared_ptr<ConnectionPool>, SetupFailure> open_file(const std::filesystem::path& path) {
  logging::info(kTarget, "正在初始化数据库: {}", quote(path));
  // The file holds the session token: it is made private before SQLite first opens it.
  if (auto prepared = prepare_private_file(path); !prepared) {
    return std::unexpected(SetupFailure{
        fmt::format("创建数据库连接池失败: {}. 数据库路径: {}", prepared.error(), quote(path))});
  }
  auto pool = create_pool(path);
  if (!pool) {
    return std::unexpected(SetupFailure{
        fmt::format("创建数据库连接池失败: {}. 数据库路径: {}", pool.error().message, quote(path)),
        pool.error().damaged_file});
  }
  auto connection = (*pool)->get();
  if (!connection) {
    return std::unexpected(SetupFailure{
        fmt::format("获取数据库连接失败: {}. 请检查数据库文件权限。", connection.error())});
  }
  if (auto ready = setup_file(connection->get()); !ready)
    return std::unexpected(std::move(ready.error()));
  return std::move(*pool);
}

// The name a damaged file is set aside under: "<name>.damaged-<UTC time>", with "-2", "-3"... when
// that is taken. The write-ahead log and the rest follow it with their own suffixes, so the
// engine still finds them beside the set-aside file.
std::filesystem::path set_aside_name(const std::filesystem::path& file,
                                     std::chrono::system_clock::time_point now) {
  const std::string stamp =
      fmt::format("{:%Y%m%dT%H%M%SZ}", std::chrono::floor<std::chrono::seconds>(now));
  const std::string base = file.filename().string() + ".damaged-" + stamp;
  std::error_code error;
  for (int n = 1;; ++n) {
    auto candidate = file.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
    bool taken = false;
    for (const char* suffix : kCompanionSuffixes)
      taken = taken || std::filesystem::exists(candidate.string() + suffix, error);
    if (!taken)
      return candidate;
  }
}

}  // namespace

PoolConfig default_pool_config() {
  PoolConfig config;
  config.max_size = 10;
  config.min_idle = std::nullopt;
  config.connection_timeout = std::chrono::seconds(30);
  config.test_on_check_out = true;
  config.max_lifetime = std::chrono::seconds(1800);
  config.idle_timeout = std::chrono::seconds(600);
  config.reaper_interval = std::chrono::seconds(30);
  config.connection_initializer = [](sqlite3* db) -> Result<void> {
    if (auto restricted = restrict_reach(db); !restricted)
      return restricted;
    if (auto logged = use_write_ahead_log(db); !logged)
      return logged;
    return exec_batch(db, kForeignKeysOff);
  };
  config.error_handler = [](const std::string& error) {
    logging::error(kTarget, "数据库连接失败: {}", error);
  };
  config.open_transaction_handler = [](const std::string& holder) {
    logging::warn(kTarget, "[db-pool] event=open-transaction-rolled-back command={}",
                  holder.empty() ? std::string("unknown") : holder);
  };
  return config;
}

Result<std::shared_ptr<ConnectionPool>, PoolError> create_pool(const std::filesystem::path& path) {
  return ConnectionPool::build(path, default_pool_config());
}

void Database::set_data_dir_resolver(DataDirResolver resolver) {
  std::lock_guard lock(m_resolver_lock);
  m_resolver = std::move(resolver);
}

Result<void> Database::init_with_account(std::optional<std::string_view> account_id) {
  DataDirResolver resolver;
  {
    std::lock_guard lock(m_resolver_lock);
    resolver = m_resolver;
  }
  if (!resolver) {
    resolver = []() -> Result<std::filesystem::path> {
      return fail(std::string("application data directory is not configured"));
    };
  }
  return init_with_account(resolver, account_id);
}

Result<void> Database::init_with_account(const DataDirResolver& data_dir,
                                         std::optional<std::string_view> account_id) {
  auto done = set_up(data_dir, account_id);
  if (!done)
    logging::error(kTarget, "数据库初始化失败: {}", done.error());
  return done;
}

Result<void> Database::set_up(const DataDirResolver& data_dir,
                              std::optional<std::string_view> account_id) {
  auto dir = data_dir();
  if (!dir) {
    return fail(fmt::format("无法获取应用数据目录: {}. 请检查用户权限和系统配置。", dir.error()));
  }
  if (auto created = create_private_directories(*dir); !created) {
    return fail(fmt::format(
        "无法创建应用数据目录 {}: {}. 可能原因：权限不足、磁盘空间不足或被杀毒软件拦截。",
        quote(*dir), created.error()));
  }
  logging::info(kTarget, "数据库目录: {}", quote(*dir));
  const std::filesystem::path path = *dir / database_file_name(account_id);

  {
    auto lock = take<std::shared_lock<std::shared_mutex>>(m_path_lock);
    if (!lock)
      return fail(std::string("读取数据库路径锁失败。"));
    if (m_path && *m_path == path) {
      logging::info(kTarget, "数据库连接池已初始化且路徑一致，跳过重复初始化: {}", quote(path));
      return {};
    }
  }

  auto pool = open_file(path);
  {
    std::lock_guard lock(m_damaged_lock);
    if (!pool && pool.error().damaged_file)
      m_damaged =
          DamagedFile{path, account_id ? std::optional<std::string>(*account_id) : std::nullopt};
    else if (m_damaged && m_damaged->path == path)
      m_damaged.reset();
  }
  if (!pool)
    return fail(std::move(pool.error().message));

  {
    auto lock = take<std::unique_lock<std::shared_mutex>>(m_pool_lock);
    if (!lock)
      return fail(std::string("写入数据库连接池锁失败。"));
    m_pool = std::move(*pool);
  }
  {
    auto lock = take<std::unique_lock<std::shared_mutex>>(m_path_lock);
    if (!lock)
      return fail(std::string("写入数据库路径锁失败。"));
    m_path = path;
  }
  logging::info(kTarget, "✓ 数据库初始化成功: {}", quote(path));
  return {};
}

std::optional<DamagedFile> Database::damaged_file() const {
  std::lock_guard lock(m_damaged_lock);
  return m_damaged;
}

Result<RebuiltFile> Database::rebuild_damaged_file(std::chrono::system_clock::time_point now) {
  std::optional<DamagedFile> damaged = damaged_file();
  if (!damaged)
    return fail(std::string("没有需要重建的数据库文件。"));
  const std::filesystem::path aside = set_aside_name(damaged->path, now);
  // The file first: once it is gone nothing opens the old log against a new file.
  for (const char* suffix : kCompanionSuffixes) {
    const std::filesystem::path from = damaged->path.string() + suffix;
    const std::filesystem::path to = aside.string() + suffix;
    std::error_code error;
    if (!std::filesystem::exists(from, error))
      continue;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
      const std::string reason = std::strerror(errno);
      logging::error(kTarget, "[db-rebuild] phase=set_aside result=failed file={} error={}",
                     quote(from), reason);
      return fail(fmt::format("无法移开损坏的数据库文件 {}: {}", quote(from), reason));
    }
    logging::warn(kTarget, "[db-rebuild] phase=set_aside file={} to={}", quote(from), quote(to));
  }
  if (auto opened = init_with_account(damaged->account_id); !opened)
    return fail(std::move(opened.error()));
  logging::info(kTarget, "[db-rebuild] phase=rebuilt file={}", quote(damaged->path));
  return RebuiltFile{damaged->path, aside};
}

std::optional<std::filesystem::path> Database::active_path() const {
  auto lock = take<std::shared_lock<std::shared_mutex>>(m_path_lock);
  if (!lock)
    return std::nullopt;
  return m_path;
}

Result<PooledConnection> Database::get_connection() const {
  std::shared_ptr<ConnectionPool> pool;
  {
    auto lock = take<std::shared_lock<std::shared_mutex>>(m_pool_lock);
    if (!lock)
      return fail(std::string("读取数据库连接池锁失败。"));
    pool = m_pool;
  }
  if (!pool)
    return fail(std::string("Database not initialized"));
  auto connection = pool->get();
  if (!connection)
    return fail(fmt::format("Failed to get connection: {}", connection.error()));
  return connection;
}

// `command` names the caller in the pool's report of a transaction the statement left open.
Result<PooledConnection> Database::statement_connection(std::string_view command) const {
  auto connection = get_connection();
  if (!connection)
    return connection;
  connection->hold_for(std::string(command));
  if (auto configured = exec_batch(connection->get(), kForeignKeysOff); !configured)
    return fail(fmt::format("Configure connection failed: {}", configured.error()));
  return connection;
}

Result<Json> Database::query(std::string_view sql, const std::vector<Json>& params,
                             std::string_view command) const {
  auto connection = statement_connection(command);
  if (!connection)
    return fail(std::move(connection.error()));
  sqlite3* db = connection->get();
  auto stmt = prepare_single(db, sql);
  if (!stmt)
    return fail(fmt::format("Prepare failed: {}", stmt.error()));
  if (auto bound = bind_params(stmt->get(), params); !bound)
    return fail(fmt::format("Query failed: {}", bound.error()));
  const RowMapper mapper(stmt->get());
  Json rows = Json::array();
  while (true) {
    const int rc = sqlite3_step(stmt->get());
    if (rc == SQLITE_DONE)
      break;
    if (rc != SQLITE_ROW)
      return fail(fmt::format("Row error: {}", sqlite_error(db)));
    rows.push_back(mapper.row());
  }
  return rows;
}

Result<std::int64_t> Database::execute(std::string_view sql, const std::vector<Json>& params,
                                       std::string_view command) const {
  auto connection = statement_connection(command);
  if (!connection)
    return fail(std::move(connection.error()));
  auto changed = run_statement(connection->get(), sql, params);
  if (!changed)
    return fail(fmt::format("Execute failed: {}", changed.error()));
  return changed;
}

// Runs `count` statements inside one transaction; `run(prepared, i)` runs the i-th.
template <class Run>
Result<void> Database::run_batch(std::size_t count, std::string_view command, Run run) const {
  auto connection = statement_connection(command);
  if (!connection)
    return fail(std::move(connection.error()));
  sqlite3* db = connection->get();
  if (auto begun = exec_batch(db, "BEGIN DEFERRED"); !begun)
    return fail(fmt::format("Transaction start failed: {}", begun.error()));
  BatchStatements prepared(db);
  for (std::size_t i = 0; i < count; ++i) {
    if (auto ran = run(prepared, i); !ran) {
      (void)exec_batch(db, "ROLLBACK");
      return fail(fmt::format("Batch execute failed: {}", ran.error()));
    }
  }
  if (auto committed = exec_batch(db, "COMMIT"); !committed) {
    if (sqlite3_get_autocommit(db) == 0)
      (void)exec_batch(db, "ROLLBACK");
    return fail(fmt::format("Transaction commit failed: {}", committed.error()));
  }
  return {};
}

Result<void> Database::execute_batch(std::span<const BatchStatementView> statements,
                                     std::string_view command) const {
  return run_batch(statements.size(), command, [&](BatchStatements& prepared, std::size_t i) {
    return prepared.run(statements[i].sql, *statements[i].params);
  });
}

Result<void> Database::execute_batch(const TextBatch& batch, std::string_view command) const {
  return run_batch(batch.statements.size(), command, [&](BatchStatements& prepared, std::size_t i) {
    const TextStatement& statement = batch.statements[i];
    return prepared.run(statement.sql, batch.params_of(statement));
  });
}

}  // namespace lumo::db
