// A small application on the framework for the display tests: a few commands that report what
// the framework handed them, a probe plugin, single instance and deep links.
#include <glib.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "lumo/framework/app.h"
#include "lumo/framework/builtin_plugins.h"
#include "lumo/framework/command_args.h"
#include "lumo/framework/context.h"

namespace {

using lumo::framework::AppHandle;
using lumo::framework::InvokeRequest;
using lumo::framework::Json;
using lumo::framework::Resolver;

// Shared by the command handlers, the second-launch callback and the log handler, which may run on
// different threads. Hold `mutex` for each read or write of the other fields.
struct Records {
  std::mutex mutex;
  Json reports = Json::array();
  Json second_launches = Json::array();
  // the framework's own log lines (navigation refusals, downloads), as the tests wait for them
  Json framework_log = Json::array();
  // gates a page waits at ("pass_gate") until the test opens them ("open_gate")
  std::set<std::string> open_gates;
  // Resolvers of pages held at a gate that is still shut, by gate name. A name is in `open_gates`
  // or here, not in both: opening a gate erases its entry, and an open gate adds none.
  std::map<std::string, std::vector<Resolver>> waiting;
};

// Keeps each line of the framework's log domain, then prints it as GLib would.
void keep_framework_line(const gchar* domain, GLogLevelFlags level, const gchar* message,
                         gpointer data) {
  // The pointer is the one main registers with g_log_set_handler; the handler borrows it and does
  // not own it.
  auto* records = static_cast<Records*>(data);
  {
    std::lock_guard lock(records->mutex);
    // A null message is kept as an empty line, because a JSON string cannot be built from a null
    // pointer.
    records->framework_log.push_back(message ? message : "");
  }
  // Printing happens after the lock is released, so slow output does not hold up the commands that
  // read the records.
  g_log_default_handler(domain, level, message, nullptr);
}

Json caller_json(const lumo::framework::Caller& caller) {
  return {{"window", caller.window_label},
          {"webview", caller.webview_label},
          {"url", caller.url},
          {"local", caller.is_local_page},
          {"top", caller.is_top_document}};
}

class ProbePlugin final : public lumo::framework::Plugin {
 public:
  std::string name() const override { return "probe"; }
  // "missing" is listed in the permissions but has no entry here.
  const lumo::framework::PluginCommands& commands() const override { return m_commands; }

 private:
  // Held as a member because commands() returns a reference, which must stay valid as long as the
  // plugin does.
  const lumo::framework::PluginCommands m_commands = {
      {"ping", [](InvokeRequest, Resolver resolver) { resolver.resolve("pong"); }},
  };
};

// Returns true for a command it knows, even when it rejects it or keeps the resolver for later.
// False means the name is unknown and the resolver was not used.
bool dispatch(const std::shared_ptr<Records>& records, InvokeRequest request,
              const Resolver& resolver) {
  const std::string& name = request.command;
  if (name == "whoami") {
    resolver.resolve(caller_json(request.caller));
  } else if (name == "echo") {
    resolver.resolve(request.payload);
  } else if (name == "fail_sync") {
    resolver.reject("sync failure");
  } else if (name == "add_async") {
    // The task may run after dispatch has returned, so it holds its own copies of the request and
    // the resolver.
    request.app.spawn([request, resolver] {
      auto a = lumo::framework::read_arg<double>(request, "a");
      // When `a` could not be read, `b` takes over its error, so the single check below covers
      // both. With a = 2 and b = 3 the answer is 5; without a readable `a`, `b` is not read and
      // the error is the one for `a`.
      auto b = a ? lumo::framework::read_arg<double>(request, "b") : a;
      if (!b) {
        resolver.reject(b.error());
        return;
      }
      resolver.resolve(*a + *b);
    });
  } else if (name == "fail_async") {
    request.app.spawn([resolver] {
      // Rejects with an object instead of plain text, so the tests see a structured error reach
      // the page.
      resolver.reject(Json{{"code", "E_TEST"}, {"message", "async failure"}});
    });
  } else if (name == "byte_count") {
    // An empty body reports `first` as 0, since front() must not be called on an empty container.
    resolver.resolve({{"isBytes", request.is_bytes},
                      {"count", request.bytes.size()},
                      {"first", request.bytes.empty() ? 0 : request.bytes.front()}});
  } else if (name == "emit_to") {
    auto target = lumo::framework::read_arg<std::string>(request, "target");
    auto event = lumo::framework::read_arg<std::string>(request, "event");
    if (!target || !event) {
      // If both arguments are bad, the error for `target` is the one reported.
      resolver.reject(!target ? target.error() : event.error());
      return true;
    }
    auto sent =
        request.app.emit_to(*target, *event, request.payload.value("payload", Json(nullptr)));
    sent ? resolver.resolve(nullptr) : resolver.reject(sent.error());
  } else if (name == "report") {
    std::lock_guard lock(records->mutex);
    Json entry = caller_json(request.caller);
    entry["what"] = request.payload.value("what", Json(nullptr));
    records->reports.push_back(std::move(entry));
    resolver.resolve(nullptr);
  } else if (name == "reports") {
    std::lock_guard lock(records->mutex);
    resolver.resolve(records->reports);
  } else if (name == "framework_log") {
    // Copied under the lock and answered after it is released, so the log handler, which needs the
    // same mutex, is not blocked meanwhile.
    Json lines;
    {
      std::lock_guard lock(records->mutex);
      lines = records->framework_log;
    }
    resolver.resolve(std::move(lines));
  } else if (name == "pass_gate" || name == "open_gate") {
    auto gate = lumo::framework::read_arg<std::string>(request, "name");
    if (!gate) {
      resolver.reject(gate.error());
      return true;
    }
    // Filled under the lock and resolved after it, so no resolver of a gate runs while the records
    // are locked.
    std::vector<Resolver> passing;
    {
      std::lock_guard lock(records->mutex);
      if (name == "open_gate") {
        records->open_gates.insert(*gate);
        // With nobody waiting, operator[] makes an empty entry, so the move yields an empty list
        // and the erase removes it again.
        passing = std::move(records->waiting[*gate]);
        records->waiting.erase(*gate);
        // The opener is answered last: with two pages waiting, three resolvers run, the waiters in
        // order of arrival and then this one.
        passing.push_back(resolver);
      } else if (records->open_gates.contains(*gate)) {
        passing.push_back(resolver);
      } else {
        // Nothing is answered now; the page's call stays pending until open_gate names this gate.
        records->waiting[*gate].push_back(resolver);
      }
    }
    for (const auto& waiter : passing)
      waiter.resolve(nullptr);
  } else if (name == "second_launches") {
    std::lock_guard lock(records->mutex);
    resolver.resolve(records->second_launches);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  auto context = lumo_generated_context();
  if (!context) {
    std::fprintf(stderr, "the generated context failed during creation: %s\n",
                 context.error().c_str());
    return 101;
  }
  auto records = std::make_shared<Records>();
  // The mask takes in all levels, and the two flags let fatal and recursive messages through as
  // well. The handler gets a raw pointer; `records` is declared before `app`, so it outlives it.
  g_log_set_handler(
      lumo::framework::kLogDomain,
      static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
      keep_framework_line, records.get());
  lumo::framework::App app;
  app.plugin(lumo::framework::plugins::single_instance(
                 [records](const AppHandle&, std::vector<std::string> args, std::string cwd) {
                   std::lock_guard lock(records->mutex);
                   records->second_launches.push_back({{"args", args}, {"cwd", cwd}});
                 }))
      .plugin(lumo::framework::plugins::deep_link())
      .plugin(std::make_unique<ProbePlugin>())
      .invoke_handler([records](InvokeRequest request, Resolver resolver) {
        // The boolean tells the framework whether the command was known here.
        return dispatch(records, std::move(request), resolver);
      });
  return app.run(std::move(*context), argc, argv);
}
