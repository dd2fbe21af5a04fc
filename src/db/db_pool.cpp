/*
 * Lends out SQLite connections and takes them back, keeping the number of open ones within a fixed
 * maximum. A check-out takes an idle connection or opens a new one, and the returned object hands
 * it back on destruction, where it is rolled back if needed and then kept or closed. The mutex
 * guards the idle list, the counters and the last error, while files are opened and closed outside
 * it. A slot is reserved in m_opening before opening, so that threads working at once cannot pass
 * the maximum together. A background thread closes old connections and refills the pool.
 */
#include "db/db_pool.h"

#include <algorithm>
#include <atomic>

namespace lumo::db {
namespace {

// Pause between attempts when opening a connection fails.
constexpr std::chrono::milliseconds kRetryPause{100};

std::atomic<std::uint64_t> g_next_connection_id{1};

// No SQLITE_OPEN_URI: a file name is a file name, never a URI with options of its own.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

}  // namespace

PooledConnection::PooledConnection(std::shared_ptr<ConnectionPool> pool, Connection connection)
    : m_pool(std::move(pool)), m_connection(std::move(connection)) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    // The connection held so far must go back first: overwriting it would close it while the pool
    // still counted it in m_total, and its slot would be lost.
    release();
    m_pool = std::move(other.m_pool);
    m_connection = std::move(other.m_connection);
    m_holder = std::move(other.m_holder);
  }
  return *this;
}

PooledConnection::~PooledConnection() {
  release();
}

void PooledConnection::release() {
  if (!m_pool)
    return;
  // The local pointer keeps the pool alive until put_back returns, even if this was the last
  // reference. With m_pool cleared, a second release does nothing.
  auto pool = std::move(m_pool);
  m_pool = nullptr;
  if (m_connection.handle)
    pool->put_back(std::move(m_connection), m_holder);
}

ConnectionPool::ConnectionPool(std::filesystem::path path, PoolConfig config)
    : m_path(std::move(path)), m_config(std::move(config)) {}

ConnectionPool::~ConnectionPool() {
  // The reaper works through a raw pointer, so it has to end before the members go. It is not
  // joinable when build gave up before starting it.
  if (m_reaper.joinable()) {
    m_reaper.request_stop();
    m_reaper.join();
  }
}

Result<std::shared_ptr<ConnectionPool>, PoolError> ConnectionPool::build(std::filesystem::path path,
                                                                         PoolConfig config) {
  if (config.max_size == 0)
    return fail(PoolError{"max_size must be positive"});
  std::shared_ptr<ConnectionPool> pool(new ConnectionPool(std::move(path), std::move(config)));
  const auto deadline = std::chrono::steady_clock::now() + pool->m_config.connection_timeout;
  while (pool->state().connections < pool->min_idle()) {
    const Added added = pool->add_idle_connection();
    if (added == Added::Damaged)
      return fail(PoolError{pool->last_error(), true});
    if (added != Added::Failed)
      continue;
    if (std::chrono::steady_clock::now() >= deadline)
      return fail(PoolError{pool->timeout_error()});
    // Sleeps no longer than what is left before the deadline.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        kRetryPause, deadline - std::chrono::steady_clock::now()));
  }
  // Started only once the idle minimum is open. The thread gets a raw pointer because a shared one
  // would keep the pool alive for good.
  pool->m_reaper =
      std::jthread([raw = pool.get()](std::stop_token stop) { raw->run_reaper(stop); });
  return pool;
}

PoolConfig::Clock::time_point ConnectionPool::now() const {
  return m_config.clock ? m_config.clock() : PoolConfig::Clock::now();
}

std::size_t ConnectionPool::min_idle() const {
  // With max_size 10, an unset minimum gives 10, a minimum of 3 gives 3 and one of 20 is cut to
  // 10.
  return std::min(m_config.min_idle.value_or(m_config.max_size), m_config.max_size);
}

Result<ConnectionPool::Connection, ConnectionPool::OpenFailure> ConnectionPool::open_connection() {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(m_path.c_str(), &raw, kOpenFlags, nullptr);
  // SQLite usually returns a handle even when opening fails, and that one must be closed too. The
  // handle is null only when there was no memory for it, hence the two sources of the error text
  // below.
  SqliteHandle handle(raw);
  if (rc != SQLITE_OK) {
    return fail(OpenFailure{raw != nullptr ? sqlite_error(raw) : std::string(sqlite3_errstr(rc)),
                            is_damaged_file_code(rc)});
  }
  sqlite3_busy_timeout(handle.get(), static_cast<int>(m_config.busy_timeout.count()));
  if (m_config.connection_initializer) {
    // The initializer's statements are the first to read the file: a damaged one fails here.
    if (auto ready = m_config.connection_initializer(handle.get()); !ready) {
      return fail(OpenFailure{std::move(ready.error()),
                              is_damaged_file_code(sqlite3_extended_errcode(handle.get()))});
    }
  }
  const auto opened = now();
  return Connection{std::move(handle), g_next_connection_id.fetch_add(1), opened, opened};
}

bool ConnectionPool::is_expired(const Connection& connection) const {
  return m_config.max_lifetime && now() - connection.created >= *m_config.max_lifetime;
}

bool ConnectionPool::is_valid(const Connection& connection) const {
  return sqlite3_exec(connection.handle.get(), "", nullptr, nullptr, nullptr) == SQLITE_OK;
}

ConnectionPool::Added ConnectionPool::add_idle_connection() {
  {
    std::lock_guard lock(m_mutex);
    // Connections still being opened count as well. With a maximum of 10, 9 open and 1 opening
    // leave no room.
    if (m_total + m_opening >= m_config.max_size)
      return Added::NoRoom;
    ++m_opening;
  }
  auto opened = open_connection();
  std::lock_guard lock(m_mutex);
  // The reservation is given up and the connection counted under one lock, so no other thread sees
  // the slot free in between.
  --m_opening;
  if (!opened) {
    m_last_error = opened.error().message;
    report_error(opened.error().message);
    return opened.error().damaged_file ? Added::Damaged : Added::Failed;
  }
  ++m_total;
  m_idle.push_back(std::move(*opened));
  m_available.notify_one();
  return Added::Yes;
}

void ConnectionPool::report_error(const std::string& error) const {
  if (m_config.error_handler)
    m_config.error_handler(error);
}

std::string ConnectionPool::last_error() const {
  std::lock_guard lock(m_mutex);
  return m_last_error.value_or(std::string("unknown error"));
}

std::string ConnectionPool::timeout_error() const {
  std::lock_guard lock(m_mutex);
  if (m_last_error)
    return "timed out waiting for connection: " + *m_last_error;
  return "timed out waiting for connection";
}

void ConnectionPool::discard(Connection connection) {
  // Closed before the lock is taken, so the slot is offered to a waiter only after the connection
  // is gone.
  connection.handle.reset();
  std::lock_guard lock(m_mutex);
  --m_total;
  m_available.notify_one();
}

void ConnectionPool::put_back(Connection connection, const std::string& holder) {
  sqlite3* db = connection.handle.get();
  // SQLite reports 0 here while a transaction is open.
  if (sqlite3_get_autocommit(db) == 0) {
    const bool rolled_back = sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (m_config.open_transaction_handler)
      m_config.open_transaction_handler(holder);
    // A connection that cannot leave its transaction is closed instead of being lent out again.
    if (!rolled_back || sqlite3_get_autocommit(db) == 0) {
      discard(std::move(connection));
      return;
    }
  }
  if (is_expired(connection)) {
    discard(std::move(connection));
    return;
  }
  connection.idle_since = now();
  std::lock_guard lock(m_mutex);
  m_idle.push_back(std::move(connection));
  m_available.notify_one();
}

ConnectionPool::State ConnectionPool::state() const {
  std::lock_guard lock(m_mutex);
  return State{m_total, m_idle.size()};
}

Result<PooledConnection> ConnectionPool::get() {
  return get_timeout(m_config.connection_timeout);
}

Result<PooledConnection> ConnectionPool::get_timeout(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(m_mutex);
  while (true) {
    if (!m_idle.empty()) {
      // The most recently returned connection is taken first, so the ones at the front of the list
      // stay idle and can reach the idle time-out.
      Connection connection = std::move(m_idle.back());
      m_idle.pop_back();
      lock.unlock();
      // Tested without the lock, since the check may touch the file. A rejected connection frees
      // its slot, so the next pass can open a fresh one at once.
      if (is_expired(connection) || (m_config.test_on_check_out && !is_valid(connection))) {
        discard(std::move(connection));
        lock.lock();
        continue;
      }
      return PooledConnection(shared_from_this(), std::move(connection));
    }
    // Reached even with a time-out of zero: the deadline is looked at only after a failed attempt
    // or a wait.
    if (m_total + m_opening < m_config.max_size) {
      ++m_opening;
      lock.unlock();
      auto opened = open_connection();
      lock.lock();
      --m_opening;
      if (opened) {
        ++m_total;
        lock.unlock();
        return PooledConnection(shared_from_this(), std::move(*opened));
      }
      m_last_error = opened.error().message;
      lock.unlock();
      report_error(opened.error().message);
      lock.lock();
      if (std::chrono::steady_clock::now() >= deadline)
        break;
      // Wakes early when a connection comes back, otherwise tries again after the pause or at the
      // deadline.
      m_available.wait_until(lock,
                             std::min(deadline, std::chrono::steady_clock::now() + kRetryPause));
      continue;
    }
    // A time-out alone does not end the loop: if a connection or a slot turned up at the last
    // moment, one more pass uses it.
    if (m_available.wait_until(lock, deadline) == std::cv_status::timeout && m_idle.empty() &&
        m_total + m_opening >= m_config.max_size)
      break;
  }
  // timeout_error takes the same mutex, so it must be free by now.
  lock.unlock();
  return fail(timeout_error());
}

void ConnectionPool::reap() {
  std::vector<Connection> closing;
  {
    std::lock_guard lock(m_mutex);
    const auto at = now();
    auto keep = m_idle.begin();
    for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
      const bool too_old = m_config.max_lifetime && at - it->created >= *m_config.max_lifetime;
      // Connections already picked for closing are subtracted, so idling never takes the pool
      // below its minimum. With 5 open, 4 of them idle too long and a minimum of 2, three are
      // closed and the fourth stays. Passing the lifetime closes a connection regardless of the
      // minimum.
      const bool idle_too_long = m_config.idle_timeout &&
                                 at - it->idle_since >= *m_config.idle_timeout &&
                                 m_total - closing.size() > min_idle();
      if (too_old || idle_too_long) {
        closing.push_back(std::move(*it));
      } else {
        // Survivors move forward over the gaps in their old order; the test avoids moving an
        // element onto itself.
        if (keep != it)
          *keep = std::move(*it);
        ++keep;
      }
    }
    m_idle.erase(keep, m_idle.end());
    m_total -= closing.size();
  }
  closing.clear();  // closes the connections outside the lock
  m_available.notify_all();
  // Ends at the first attempt that adds nothing; the next round tries again.
  while (state().connections < min_idle()) {
    if (add_idle_connection() != Added::Yes)
      break;
  }
}

void ConnectionPool::run_reaper(std::stop_token stop) {
  while (!stop.stop_requested()) {
    std::unique_lock lock(m_reaper_mutex);
    // The predicate is never true, so the wait ends only when the interval has passed or a stop is
    // requested, which wakes it at once.
    m_reaper_wake.wait_for(lock, stop, m_config.reaper_interval, [] { return false; });
    if (stop.stop_requested())
      break;
    lock.unlock();
    reap();
  }
}

}  // namespace lumo::db
