// Slow work sent through the command dispatcher while a GLib main loop runs, and a heartbeat on
// that loop: the longest gap between two ticks says how long the loop stood still. Shared by the
// heartbeat test and the main-loop benchmark.
#pragma once

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/db_connection.h"
#include "lib/app_commands.h"
#include "lib/dispatcher.h"
#include "lumo/framework/app.h"

namespace lumo::testing {

// A loopback HTTP server whose answers take their time: each body goes out in `chunks` pieces,
// `pause` apart. One thread per connection.
class SlowHttpServer {
 public:
  SlowHttpServer(std::size_t chunks, std::chrono::milliseconds pause)
      : m_chunks(chunks), m_pause(pause) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(m_listener);
      m_listener = -1;
      return;
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { accept_loop(); });
  }

  ~SlowHttpServer() {
    m_stopping = true;
    if (m_listener >= 0)
      ::shutdown(m_listener, SHUT_RDWR);
    if (m_acceptor.joinable())
      m_acceptor.join();
    std::lock_guard lock(m_mutex);
    for (auto& connection : m_connections)
      connection.join();
    if (m_listener >= 0)
      ::close(m_listener);
  }

  SlowHttpServer(const SlowHttpServer&) = delete;
  SlowHttpServer& operator=(const SlowHttpServer&) = delete;

  [[nodiscard]] bool running() const { return m_port != 0; }
  [[nodiscard]] std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }
  // The body every answer carries.
  [[nodiscard]] std::string body() const { return std::string(m_chunks * kChunkBytes, 'x'); }

 private:
  static constexpr std::size_t kChunkBytes = 1024;

  void accept_loop() {
    while (!m_stopping) {
      const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        return;
      std::lock_guard lock(m_mutex);
      m_connections.emplace_back([this, client] { serve(client); });
    }
  }

  void serve(int client) const {
    // The request head; its content does not matter.
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
      if (got <= 0) {
        ::close(client);
        return;
      }
      head.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
        "Content-Length: " +
        std::to_string(m_chunks * kChunkBytes) + "\r\nConnection: close\r\n\r\n";
    send_all(client, answer);
    const std::string chunk(kChunkBytes, 'x');
    for (std::size_t i = 0; i < m_chunks && !m_stopping; ++i) {
      std::this_thread::sleep_for(m_pause);
      if (!send_all(client, chunk))
        break;
    }
    ::close(client);
  }

  static bool send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  std::size_t m_chunks;
  std::chrono::milliseconds m_pause;
  int m_listener = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stopping = false;
  std::thread m_acceptor;
  std::mutex m_mutex;
  std::vector<std::thread> m_connections;
};

// A GLib timeout on the default main context, ticking every `interval_ms`; the longest time
// between two ticks (or from the start to the first tick).
class Heartbeat {
 public:
  explicit Heartbeat(guint interval_ms) : m_last(g_get_monotonic_time()) {
    m_source = g_timeout_add(interval_ms, &Heartbeat::tick, this);
  }
  ~Heartbeat() { g_source_remove(m_source); }
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;

  [[nodiscard]] std::chrono::microseconds longest_gap() const {
    return std::chrono::microseconds(m_longest);
  }
  [[nodiscard]] std::size_t ticks() const { return m_ticks; }

 private:
  static gboolean tick(gpointer data) {
    auto* self = static_cast<Heartbeat*>(data);
    const gint64 now = g_get_monotonic_time();
    self->m_longest = std::max(self->m_longest, now - self->m_last);
    self->m_last = now;
    ++self->m_ticks;
    return G_SOURCE_CONTINUE;
  }

  guint m_source = 0;
  gint64 m_last;
  gint64 m_longest = 0;
  std::size_t m_ticks = 0;
};

// A thread per task: the blocking pool of the application grows the same way.
inline void run_on_new_thread(std::function<void()> task) {
  std::thread(std::move(task)).detach();
}

// The application's own command table behind a dispatcher, called from the main loop as the
// page's messages are; answers come back to the main loop as the framework delivers them.
class CommandDriver {
 public:
  CommandDriver() : m_table(std::make_shared<lib::CommandTable>()) {
    m_ready = app_lib::register_app_commands(*m_table).has_value();
  }

  [[nodiscard]] bool ready() const { return m_ready; }
  // The database the calls reach: state of this driver's own application, never run.
  [[nodiscard]] db::Database& database() const { return *m_app.handle().manage<db::Database>(); }

  // Sends one call on the main thread; `answered` runs on the main thread with its result.
  void call(std::string command, lib::Json payload,
            std::function<void(lib::CommandResult)> answered) {
    lib::Dispatcher dispatcher(m_table, m_app.handle(),
                               {run_on_new_thread, run_on_new_thread, m_lanes});
    auto shared = std::make_shared<std::function<void(lib::CommandResult)>>(std::move(answered));
    ++m_pending;
    dispatcher.handle({std::move(command),
                       std::move(payload),
                       false,
                       {"main", "main", "app://localhost/index.html", true}},
                      [this, shared](lib::CommandResult result) {
                        struct Delivery {
                          CommandDriver* driver;
                          std::shared_ptr<std::function<void(lib::CommandResult)>> answered;
                          lib::CommandResult result;
                        };
                        auto* delivery = new Delivery{this, shared, std::move(result)};
                        g_idle_add(
                            [](gpointer data) -> gboolean {
                              std::unique_ptr<Delivery> owned(static_cast<Delivery*>(data));
                              (*owned->answered)(std::move(owned->result));
                              --owned->driver->m_pending;
                              return G_SOURCE_REMOVE;
                            },
                            delivery);
                      });
  }

  // Runs the default main context until every call has been answered or `limit` has passed;
  // answers false on the time limit.
  bool run_until_answered(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (m_pending > 0) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      g_main_context_iteration(nullptr, TRUE);
    }
    return true;
  }

 private:
  framework::App m_app;
  std::shared_ptr<lib::CommandTable> m_table;
  std::shared_ptr<lib::SerialLanes> m_lanes = std::make_shared<lib::SerialLanes>();
  bool m_ready = false;
  int m_pending = 0;
};

// The statements of a batch of `rows` inserts into t(a, b).
inline lib::Json insert_batch(std::size_t rows) {
  lib::Json statements = lib::Json::array();
  for (std::size_t i = 0; i < rows; ++i) {
    statements.push_back({{"sql", "INSERT INTO t (a, b) VALUES (?, ?)"},
                          {"params", {i, "row " + std::to_string(i)}}});
  }
  return lib::Json{{"statements", std::move(statements)}};
}

}  // namespace lumo::testing
