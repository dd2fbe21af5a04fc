// The connection pool: up-front connections, waiting and time-out, lifetime and idle time-out on
// a clock of the test's own, the reaper, and a pool that outlives its slot.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>

#include "db/db_connection.h"
#include "db/db_pool.h"
#include "db_test_support.h"

namespace lumo::db {
namespace {

using namespace std::chrono_literals;
using testing::RawDb;
using testing::TempDir;

// The pool's clock moves only when a test moves it. The count of seconds sits behind a shared_ptr,
// so the function that config() puts into a PoolConfig, and each copy of it, reads the same count
// that advance() raises. A test builds a pool at second 0, advances, and then calls get() or
// reap() to see what the new age does.
struct FakeClock {
  std::shared_ptr<std::atomic<std::int64_t>> seconds =
      std::make_shared<std::atomic<std::int64_t>>(0);
  // The lambda copies the shared_ptr, so the count stays alive for as long as a pool holds the
  // function, even past this object.
  std::function<PoolConfig::Clock::time_point()> function() const {
    return [seconds = seconds] {
      return PoolConfig::Clock::time_point(std::chrono::seconds(seconds->load()));
    };
  }
  void advance(std::chrono::seconds by) const { *seconds += by.count(); }
};

class PoolTest : public ::testing::Test {
 protected:
  // Waits still run on real time, as the eleventh caller times out without an advance, so the 30 s
  // default is cut to 200 ms to keep a failing wait short.
  PoolConfig config() const {
    PoolConfig c = default_pool_config();
    c.connection_timeout = 200ms;
    c.clock = clock.function();
    return c;
  }

  // ASSERT macros need a function that returns void, so a failed build is recorded with EXPECT and
  // comes back as null.
  std::shared_ptr<ConnectionPool> build(PoolConfig c) const {
    auto pool = ConnectionPool::build(file, std::move(c));
    EXPECT_TRUE(pool.has_value()) << (pool.has_value() ? "" : pool.error().message);
    return pool.has_value() ? *pool : nullptr;
  }

  TempDir dir;
  std::filesystem::path file = dir.path() / "pool.db";
  FakeClock clock;
};

TEST_F(PoolTest, DefaultSettings) {
  const PoolConfig c = default_pool_config();
  EXPECT_EQ(c.max_size, 10u);
  // Unset means as many as max_size: OpensEveryConnectionWhenBuilt gets ten without setting it.
  EXPECT_FALSE(c.min_idle.has_value());
  EXPECT_EQ(c.connection_timeout, 30s);
  EXPECT_TRUE(c.test_on_check_out);
  EXPECT_EQ(c.max_lifetime, std::optional<std::chrono::milliseconds>(1800s));
  EXPECT_EQ(c.idle_timeout, std::optional<std::chrono::milliseconds>(600s));
  EXPECT_EQ(c.reaper_interval, 30s);
  EXPECT_TRUE(c.connection_initializer);
  EXPECT_TRUE(c.error_handler);
}

TEST_F(PoolTest, OpensEveryConnectionWhenBuilt) {
  auto pool = build(config());
  const auto state = pool->state();
  EXPECT_EQ(state.connections, 10u);
  EXPECT_EQ(state.idle, 10u);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(PoolTest, EveryNewConnectionRunsTheInitializer) {
  std::atomic<int> runs = 0;
  PoolConfig c = config();
  c.max_size = 3;
  auto initializer = c.connection_initializer;
  c.connection_initializer = [&](sqlite3* db) {
    ++runs;
    return initializer(db);
  };
  auto pool = build(c);
  EXPECT_EQ(runs, 3);
  for (int i = 0; i < 3; ++i) {
    auto connection = pool->get();
    ASSERT_TRUE(connection.has_value());
    sqlite3_stmt* raw = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection->get(), "PRAGMA foreign_keys", -1, &raw, nullptr),
              SQLITE_OK);
    StatementHandle stmt(raw);
    ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(raw, 0), 0);
  }
}

TEST_F(PoolTest, AnEleventhCallerTimesOutWhileTenAreInUse) {
  auto pool = build(config());
  std::vector<PooledConnection> held;
  // A set drops repeats, so ten ids at the end prove that no connection was handed out twice.
  std::set<std::uint64_t> ids;
  for (int i = 0; i < 10; ++i) {
    auto connection = pool->get();
    ASSERT_TRUE(connection.has_value()) << connection.error();
    ids.insert(connection->id());
    held.push_back(std::move(*connection));
  }
  EXPECT_EQ(ids.size(), 10u);
  EXPECT_EQ(pool->state().idle, 0u);
  auto eleventh = pool->get_timeout(20ms);
  ASSERT_FALSE(eleventh.has_value());
  EXPECT_EQ(eleventh.error(), "timed out waiting for connection");

  // The id is read before pop_back() destroys the handle and so gives the connection back. It is
  // then the one idle connection, and the next get must return it rather than open an eleventh.
  const auto returned = held.back().id();
  held.pop_back();
  auto again = pool->get_timeout(20ms);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->id(), returned);
  EXPECT_EQ(pool->state().connections, 10u);
}

TEST_F(PoolTest, AWaitingCallerGetsAConnectionGivenBack) {
  PoolConfig c = config();
  c.max_size = 1;
  // A generous limit, so that a slow start of the waiter thread does not end in a time-out.
  // Whether the waiter asks before or after the release, it must get the one connection there is.
  c.connection_timeout = 10s;
  auto pool = build(c);
  auto first = pool->get();
  ASSERT_TRUE(first.has_value());
  std::optional<std::uint64_t> got;
  std::thread waiter([&] {
    auto second = pool->get();
    if (second)
      got = second->id();
  });
  const auto id = first->id();
  { auto release = std::move(*first); }
  waiter.join();
  EXPECT_EQ(got, id);
}

TEST_F(PoolTest, ConnectionsPastTheirLifetimeAreReplacedOnCheckOut) {
  auto pool = build(config());
  std::uint64_t old_id = 0;
  {
    auto connection = pool->get();
    ASSERT_TRUE(connection.has_value());
    old_id = connection->id();
  }
  // One second short of the 1800 s lifetime the same id comes back, although the connection has
  // been idle far longer than 600 s: get() does not apply the idle limit. One more second reaches
  // 1800 and get() replaces it, so the limit itself counts as too old.
  clock.advance(1799s);
  {
    auto connection = pool->get();
    ASSERT_TRUE(connection.has_value());
    EXPECT_EQ(connection->id(), old_id);
  }
  clock.advance(1s);
  auto connection = pool->get();
  ASSERT_TRUE(connection.has_value());
  EXPECT_NE(connection->id(), old_id);
  EXPECT_GT(connection->id(), old_id);
  EXPECT_LE(pool->state().connections, 10u);
}

TEST_F(PoolTest, ReaperClosesOldAndIdleConnectionsAndTopsUp) {
  PoolConfig c = config();
  c.max_size = 4;
  c.min_idle = 2;
  auto pool = build(c);
  EXPECT_EQ(pool->state().connections, 2u);
  std::set<std::uint64_t> first_ids;
  {
    std::vector<PooledConnection> held;
    for (int i = 0; i < 4; ++i)
      held.push_back(std::move(*pool->get()));
    for (const auto& connection : held)
      first_ids.insert(connection.id());
  }
  EXPECT_EQ(pool->state().connections, 4u);

  clock.advance(599s);
  pool->reap();
  EXPECT_EQ(pool->state().connections, 4u);
  clock.advance(1s);  // idle for 600 s: the two above the minimum go
  pool->reap();
  EXPECT_EQ(pool->state().connections, 2u);

  clock.advance(1200s);  // 1800 s old: replaced by new ones
  pool->reap();
  EXPECT_EQ(pool->state().connections, 2u);
  EXPECT_EQ(pool->state().idle, 2u);
  // Both are held at once, so both ids are seen; neither may be one of the first four.
  std::vector<PooledConnection> held;
  for (int i = 0; i < 2; ++i)
    held.push_back(std::move(*pool->get()));
  for (const auto& connection : held)
    EXPECT_EQ(first_ids.count(connection.id()), 0u);
}

// 1000 s is past the idle limit of 600 but short of the lifetime of 1800, so only the idle rule
// could close anything, and it does not go below the minimum, here ten.
TEST_F(PoolTest, IdleMinimumEqualToTheMaximumKeepsEveryConnection) {
  auto pool = build(config());
  clock.advance(1000s);
  pool->reap();
  EXPECT_EQ(pool->state().connections, 10u);
}

TEST_F(PoolTest, AFileThatCannotBeOpenedFailsAfterTheTimeOut) {
  PoolConfig c = config();
  std::vector<std::string> reported;
  std::mutex lock;
  c.error_handler = [&](const std::string& error) {
    std::lock_guard guard(lock);
    reported.push_back(error);
  };
  // The folder "missing" does not exist, and SQLite creates a file but not its folder. Building
  // gives up when the 200 ms have passed, and the reason is then added to the time-out text.
  auto pool = ConnectionPool::build(dir.path() / "missing" / "pool.db", c);
  ASSERT_FALSE(pool.has_value());
  EXPECT_EQ(pool.error().message, "timed out waiting for connection: unable to open database file");
  EXPECT_FALSE(pool.error().damaged_file);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), "unable to open database file");
}

// A file that is no database cannot become one by waiting: building stops at the first
// connection that finds it so, and says the file is damaged.
TEST_F(PoolTest, AFileThatIsNoDatabaseFailsAtTheFirstAttempt) {
  std::ofstream(file, std::ios::binary) << std::string(8192, 'x');
  PoolConfig c = config();
  c.connection_timeout = 5s;
  std::vector<std::string> reported;
  std::mutex lock;
  c.error_handler = [&](const std::string& error) {
    std::lock_guard guard(lock);
    reported.push_back(error);
  };
  auto pool = ConnectionPool::build(file, c);
  ASSERT_FALSE(pool.has_value());
  EXPECT_TRUE(pool.error().damaged_file);
  EXPECT_EQ(pool.error().message, "file is not a database");
  // Exactly one report, although ten connections are wanted and 5 s are allowed, shows that
  // nothing was tried again.
  EXPECT_EQ(reported, std::vector<std::string>{"file is not a database"});
}

TEST_F(PoolTest, ACheckedOutConnectionKeepsItsPoolAlive) {
  auto pool = build(config());
  auto connection = pool->get();
  ASSERT_TRUE(connection.has_value());
  // A weak_ptr watches without owning. After reset() the connection is what keeps the pool alive,
  // and giving it back ends the pool.
  std::weak_ptr<ConnectionPool> watch = pool;
  pool.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_TRUE(
      exec_batch(connection->get(), "CREATE TABLE t (x); INSERT INTO t VALUES (1);").has_value());
  { auto done = std::move(*connection); }
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(RawDb(file).scalar("SELECT x FROM t"), "1");
}

}  // namespace
}  // namespace lumo::db
