// A real HTTP server on a loopback address for the desktop-service tests, recording every
// request it answers.
#pragma once

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lumo::testing {

struct SeenRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;
};

class LoopbackServer {
 public:
  explicit LoopbackServer(std::string host = "127.0.0.1") : m_host(std::move(host)) {
    // Recorded before the handler answers, so a client that has its answer sees it counted
    // (the body is not read yet at this point; handlers echo it where a test needs it).
    m_server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard lock(m_lock);
      m_seen.push_back(SeenRequest{request.method, request.path, request.headers});
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  ~LoopbackServer() { stop(); }

  httplib::Server& server() { return m_server; }

  // Binds a free port and serves on a thread of its own until stop().
  void start() {
    m_port = m_server.bind_to_any_port(m_host);
    if (m_port <= 0)
      throw std::runtime_error("cannot bind " + m_host);
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running())
      std::this_thread::yield();
  }

  void stop() {
    if (m_thread.joinable()) {
      m_server.stop();
      m_thread.join();
    }
  }

  [[nodiscard]] int port() const { return m_port; }
  [[nodiscard]] std::string url(const std::string& path) const {
    return "http://" + m_host + ":" + std::to_string(m_port) + path;
  }

  [[nodiscard]] std::vector<SeenRequest> seen() const {
    std::lock_guard lock(m_lock);
    return m_seen;
  }
  [[nodiscard]] std::size_t count(const std::string& path) const {
    std::lock_guard lock(m_lock);
    std::size_t n = 0;
    for (const auto& request : m_seen)
      n += request.path == path ? 1 : 0;
    return n;
  }

 private:
  std::string m_host;
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
  mutable std::mutex m_lock;
  std::vector<SeenRequest> m_seen;
};

}  // namespace lumo::testing
