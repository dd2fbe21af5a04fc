// The invoke handler of the application's own commands: caller check, lookup, argument
// reading, then the body at once (synchronous) or as a task on the runtime (asynchronous).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "lib/command.h"
#include "lib/command_table.h"

namespace lumo::lib {

// The windows whose own web views, showing a local page, may call the application's own
// commands.
[[nodiscard]] bool is_application_caller(const framework::Caller& caller);

struct DispatchRequest {
  std::string command;
  Json payload;
  bool bytes_payload = false;
  framework::Caller caller;
  // Payload keys whose JSON repeated a field name (see framework::InvokeRequest).
  std::map<std::string, std::string, std::less<>> repeated_fields = {};
};

// Delivers the outcome to the calling page: a value resolves its promise, an error rejects it.
using Respond = std::function<void(CommandResult)>;

// Runs a task on the asynchronous runtime.
using Spawn = std::function<void(std::function<void()>)>;

// Reads every declared argument of `command` from `payload`, in declaration order.
// The error is the complete rejection text ("invalid args `key` for command `name`: ...").
// A key listed in `repeated_fields` is refused with "duplicate field `name`".
[[nodiscard]] Result<void> read_arguments(
    const Command& command, const Json& payload, bool bytes_payload,
    const std::map<std::string, std::string, std::less<>>& repeated_fields = {});

class Dispatcher {
 public:
  Dispatcher(std::shared_ptr<const CommandTable> table, framework::AppHandle app, Spawn spawn);

  // Answers false when the name is not in the table (the framework then rejects the call with
  // "Command {} not found"); otherwise the response reaches `respond`, synchronously for
  // synchronous commands and from a runtime task for asynchronous ones.
  bool handle(DispatchRequest request, Respond respond) const;

 private:
  std::shared_ptr<const CommandTable> m_table;
  framework::AppHandle m_app;
  Spawn m_spawn;
};

}  // namespace lumo::lib
