// The invoke handler of the application's own commands: caller check, lookup, then the command
// (its argument record read, then its body) at once (synchronous) or as a task on the runtime
// (asynchronous) or the blocking pool (blocking).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "lib/commands/command.h"
#include "lib/commands/command_table.h"
#include "lib/serial_lanes.h"

namespace lumo::lib {

// The windows whose own web views, showing a local page, may call the application's own
// commands.
[[nodiscard]] bool is_application_caller(const framework::Caller& caller);

struct DispatchRequest {
  std::string command;
  Json payload;
  bool bytes_payload = false;
  framework::Caller caller;
  RepeatedFields repeated_fields = {};
  // The payload's JSON text, for a command that takes it as text (`payload` is then null).
  std::optional<std::string> payload_text = {};
};

// Runs a task on an executor: the asynchronous runtime or the blocking pool.
using Spawn = std::function<void(std::function<void()>)>;

struct Executors {
  Spawn spawn;           // asynchronous commands
  Spawn spawn_blocking;  // blocking commands
  // Keeps the order of a command group's calls from one web view; shared by every dispatch.
  std::shared_ptr<SerialLanes> lanes = std::make_shared<SerialLanes>();
};

class Dispatcher {
 public:
  Dispatcher(std::shared_ptr<const CommandTable> table, framework::AppHandle app,
             Executors executors);
  // One executor for asynchronous and blocking commands alike.
  Dispatcher(std::shared_ptr<const CommandTable> table, framework::AppHandle app, Spawn spawn)
      : Dispatcher(std::move(table), std::move(app), Executors{spawn, spawn}) {}

  // Answers false when the name is not in the table (the framework then rejects the call with
  // "Command {} not found"); otherwise the response reaches `respond`: at once for synchronous
  // commands, from a runtime task for asynchronous ones and from a blocking-pool task for
  // blocking ones.
  bool handle(DispatchRequest request, Respond respond) const;

 private:
  std::shared_ptr<const CommandTable> m_table;
  framework::AppHandle m_app;
  Executors m_executors;
};

}  // namespace lumo::lib
