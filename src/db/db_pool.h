// A pool of SQLite connections on one database file.
//
// Connections are opened up front (the idle minimum), validated on check-out, closed when they
// pass their maximum lifetime or idle time-out, and topped up again by a reaper thread. A caller
// that finds every connection in use waits up to the connection time-out. The pool is shared: each
// checked-out connection keeps it alive, so a pool that is replaced lives on until its last user
// is done. A connection that comes back inside a transaction is rolled back first: the next user
// must never find its writes inside a transaction nobody will commit.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/db_sqlite.h"
#include "lumo/result.h"

namespace lumo::db {

struct PoolConfig {
  using Clock = std::chrono::steady_clock;

  std::size_t max_size = 10;
  // Unset: equals max_size, so every connection is opened when the pool is built.
  std::optional<std::size_t> min_idle;
  // How long building waits for the idle minimum, and how long a check-out waits.
  std::chrono::milliseconds connection_timeout{std::chrono::seconds(30)};
  // Runs an empty statement batch on a connection before it is handed out.
  bool test_on_check_out = true;
  std::optional<std::chrono::milliseconds> max_lifetime{std::chrono::seconds(1800)};
  // Applies only to connections above the idle minimum.
  std::optional<std::chrono::milliseconds> idle_timeout{std::chrono::seconds(600)};
  std::chrono::milliseconds reaper_interval{std::chrono::seconds(30)};
  // SQLite's wait on a file locked by another connection, per statement.
  std::chrono::milliseconds busy_timeout{std::chrono::seconds(5)};
  // Runs once on every new connection.
  std::function<Result<void>(sqlite3*)> connection_initializer;
  // Receives the errors of the pool's own connection attempts.
  std::function<void(const std::string&)> error_handler;
  // Told when a connection came back inside a transaction (which was then rolled back), with
  // what its holder said it was taken for (`PooledConnection::hold_for`).
  std::function<void(const std::string& holder)> open_transaction_handler;
  // Ages of connections are measured on this clock; tests replace it.
  std::function<Clock::time_point()> clock;
};

class ConnectionPool;

// Why a pool could not be built.
struct PoolError {
  std::string message;
  // The file is damaged or is no database: building stopped at the first connection that found
  // it so, since waiting for the time-out cannot change that.
  bool damaged_file = false;
};

// A connection checked out of a pool; it goes back when this object is destroyed.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&& other) noexcept = default;
  PooledConnection& operator=(PooledConnection&& other) noexcept;
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;
  ~PooledConnection();

  [[nodiscard]] sqlite3* get() const { return m_connection.handle.get(); }
  // A number unique among the connections this process opened.
  [[nodiscard]] std::uint64_t id() const { return m_connection.id; }
  // Names what the connection is used for, for the pool's report of a transaction left open.
  void hold_for(std::string holder) { m_holder = std::move(holder); }

  struct Connection {
    SqliteHandle handle;
    std::uint64_t id = 0;
    PoolConfig::Clock::time_point created;
    PoolConfig::Clock::time_point idle_since;
  };

 private:
  friend class ConnectionPool;
  PooledConnection(std::shared_ptr<ConnectionPool> pool, Connection connection);
  void release();

  std::shared_ptr<ConnectionPool> m_pool;
  Connection m_connection;
  std::string m_holder;
};

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  struct State {
    std::size_t connections = 0;  // open, in use or idle
    std::size_t idle = 0;
  };

  // Opens the idle minimum of connections, waiting up to the connection time-out for them; a
  // file found damaged fails at once.
  static Result<std::shared_ptr<ConnectionPool>, PoolError> build(std::filesystem::path path,
                                                                  PoolConfig config);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Checks a connection out, waiting up to the connection time-out.
  Result<PooledConnection> get();
  Result<PooledConnection> get_timeout(std::chrono::milliseconds timeout);

  [[nodiscard]] State state() const;
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
  [[nodiscard]] const PoolConfig& config() const { return m_config; }

  // One round of the reaper: closes idle connections past their lifetime or idle time-out and
  // opens new ones up to the idle minimum.
  void reap();

 private:
  using Connection = PooledConnection::Connection;
  friend class PooledConnection;

  ConnectionPool(std::filesystem::path path, PoolConfig config);
  [[nodiscard]] PoolConfig::Clock::time_point now() const;
  [[nodiscard]] std::size_t min_idle() const;
  struct OpenFailure {
    std::string message;
    bool damaged_file = false;
  };
  Result<Connection, OpenFailure> open_connection();
  [[nodiscard]] bool is_expired(const Connection& connection) const;
  [[nodiscard]] bool is_valid(const Connection& connection) const;
  enum class Added { Yes, NoRoom, Failed, Damaged };
  // Opens one connection into the idle list if there is room.
  Added add_idle_connection();
  void discard(Connection connection);
  void put_back(Connection connection, const std::string& holder);
  void report_error(const std::string& error) const;
  std::string last_error() const;
  std::string timeout_error() const;
  void run_reaper(std::stop_token stop);

  const std::filesystem::path m_path;
  const PoolConfig m_config;

  mutable std::mutex m_mutex;
  std::condition_variable m_available;
  std::vector<Connection> m_idle;
  std::size_t m_total = 0;    // open connections, in use or idle
  std::size_t m_opening = 0;  // connections being opened right now
  std::optional<std::string> m_last_error;

  std::mutex m_reaper_mutex;
  std::condition_variable_any m_reaper_wake;
  std::jthread m_reaper;
};

}  // namespace lumo::db
