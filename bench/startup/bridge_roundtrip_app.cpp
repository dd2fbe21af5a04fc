// The mini-app bridge round trip's application, started by lumo_bench_roundtrip: the
// "pexo-bridge" plugin, a main page that answers every request at once (fixture/assets/bridge.js)
// and one mini-app child web view on a loopback page served here (bridge_child.html with
// roundtrip.js), which times its `LumoAPI.request` calls and reports them through the bridge.
// Prints "RESULT <json>" as the round-trip children do, then exits.
#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "lumo/framework/app.h"
#include "lumo/framework/context.h"
#include "pexo_bridge/pexo_bridge.h"

namespace {

using lumo::framework::InvokeRequest;
using lumo::framework::Json;
using lumo::framework::Resolver;

// How long the child page may take before the run is given up.
constexpr guint kRunLimitSeconds = 180;

// A file that cannot be opened gives an empty string and no error.
std::string asset(const char* name) {
  std::ifstream file(std::string(LUMO_BENCH_ASSETS) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Both files are read once, on construction, so serving a request touches no disk.
struct ChildFiles {
  std::string page = asset("bridge_child.html");
  std::string script = asset("roundtrip.js");
};

// Answers the child page and its script on the loopback port (a worker thread per connection).
gboolean serve(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  std::string request;
  char buffer[4096];
  // A request may arrive in several pieces, so reading goes on until the blank line that ends the
  // headers. A peer that closes or fails before that gets no answer.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const gssize got = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0)
      return TRUE;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  const auto& files = *static_cast<const ChildFiles*>(data);
  const std::string* body = nullptr;
  const char* type = nullptr;
  // Matching by prefix lets the query string through: "GET /bridge_child.html?calls=2000" still
  // selects the page.
  if (request.starts_with("GET /bridge_child.html")) {
    body = &files.page;
    type = "text/html";
  } else if (request.starts_with("GET /roundtrip.js")) {
    body = &files.script;
    type = "text/javascript";
  }
  // Content-Length counts the bytes of the body, and each connection carries one answer, as
  // "Connection: close" announces.
  const std::string answer =
      body != nullptr
          ? std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + type +
                "; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                std::to_string(body->size()) + "\r\n\r\n" + *body
          : std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  (void)g_output_stream_write_all(out, answer.data(), answer.size(), nullptr, nullptr, nullptr);
  return TRUE;
}

}  // namespace

int main(int, char** argv) {
  auto context = lumo_generated_context();
  if (!context) {
    std::fprintf(stderr, "the generated context failed: %s\n", context.error().c_str());
    return 101;
  }
  // Static and const, because the worker threads read it through a bare pointer without a lock.
  static const ChildFiles files;
  GSocketService* service = g_threaded_socket_service_new(4);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system pick a free port, so parallel runs do not collide; the one chosen is
  // read back from `bound`.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* bound = nullptr;
  const gboolean listening =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
  g_object_unref(address);
  g_object_unref(loopback);
  if (listening == FALSE || bound == nullptr) {
    std::fprintf(stderr, "no loopback port for the child page\n");
    return 1;
  }
  const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  // Signal data is a non-const pointer, hence the cast; `serve` turns it back to const and only
  // reads.
  g_signal_connect(service, "run", G_CALLBACK(serve), const_cast<ChildFiles*>(&files));
  g_socket_service_start(service);

  lumo::framework::App app;
  app.plugin(lumo::pexo_bridge::init());
  // The timeout callback must be a plain function pointer and cannot capture, so it finds the
  // handle here. Setup fills it before the timer is armed.
  static lumo::framework::AppHandle handle_for_limit;
  app.setup([](lumo::framework::AppHandle& handle) -> lumo::Result<void> {
    handle_for_limit = handle;
    g_timeout_add_seconds(
        kRunLimitSeconds,
        [](gpointer) {
          // The time limit also prints a RESULT line, so whoever reads the output gets an error in
          // the usual form along with exit status 1.
          std::puts("RESULT {\"error\":\"the child page did not report in time\"}");
          std::fflush(stdout);
          handle_for_limit.exit(1);
          return G_SOURCE_REMOVE;
        },
        nullptr);
    return {};
  });
  // The port is captured by value. Returning false marks a command as not handled here, while both
  // known commands resolve and return true.
  app.invoke_handler([port](InvokeRequest request, Resolver resolver) {
    if (request.command == "child_url") {
      resolver.resolve("http://127.0.0.1:" + std::to_string(port) +
                       "/bridge_child.html?__lumo_pexo_bridge=1&calls=2000&warmup=200");
    } else if (request.command == "report") {
      // Setting a key needs the payload to be a JSON object or null; the library throws for other
      // kinds.
      Json result = request.payload;
      result["native_gaps_us"] = Json::array();
      std::printf("RESULT %s\n", result.dump().c_str());
      // Output to a pipe is buffered, so it is flushed before the exit is requested.
      std::fflush(stdout);
      resolver.resolve(nullptr);
      request.app.exit(0);
    } else {
      return false;
    }
    return true;
  });
  // Only the program name is passed on, so other command-line arguments never reach the framework.
  char* run_argv[] = {argv[0], nullptr};
  // The context is moved from here and must not be used afterwards. The socket service stays up
  // until the run returns, since the child page loads from it.
  const int status = app.run(std::move(*context), 1, run_argv);
  g_socket_service_stop(service);
  g_object_unref(service);
  return status;
}
