// The application's own commands: how an owner module declares one.
//
// A module builds its commands with `Command{name, mode, {arg<T>("key"), ...}, body}` and hands
// them to the command table (src/lib/command_table.h). The dispatcher checks the caller, finds the
// command by name, reads every declared argument in order (a failure rejects the call with
// "invalid args `key` for command `name`: ..." before the body runs) and then runs the body, at
// once on the main thread (Sync), as a task on the runtime (Async), or on the blocking pool
// (Blocking: anything that touches the disk, the network or a child process).
//
// A body that has to wait (a timer, a window manager's reply) without holding its thread is
// declared with `deferred` instead of `body`: it receives a Responder, returns at once and answers
// through the responder later, from whatever thread finishes the work.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "lumo/json.h"

#include "lumo/framework/app_handle.h"
#include "lumo/record/reader.h"
#include "lumo/result.h"

namespace lumo::lib {

using Json = lumo::Json;

enum class CommandMode { Sync, Async, Blocking };

// What a rejected call delivers to the page: an error text for most commands, a record such as
// {code, message} for the screenshot commands.
struct CommandError {
  Json value;

  CommandError(std::string text) : value(std::move(text)) {}    // NOLINT: implicit on purpose
  CommandError(const char* text) : value(std::string(text)) {}  // NOLINT
  static CommandError record(Json record) {
    CommandError error("");
    error.value = std::move(record);
    return error;
  }
  [[nodiscard]] bool is_text() const { return value.is_string(); }
};

using CommandResult = Result<Json, CommandError>;

// One declared argument. `type` is the reader's name for it ("a string", "u32", "a boolean", ...).
struct ArgDecl {
  std::string key;
  std::string type;
  bool required = true;
  // Reads the value under the key (never null for required arguments: a null required value is
  // handed to the reader, which rejects it with its own type text).
  std::function<Result<void>(const Json&)> check;
};

template <class T>
ArgDecl arg(std::string key) {
  return ArgDecl{std::move(key), record::expected_text<T>(), true,
                 [](const Json& value) -> Result<void> {
                   auto read = record::read<T>(value);
                   if (!read)
                     return fail(std::move(read.error()));
                   return {};
                 }};
}

template <class T>
ArgDecl optional_arg(std::string key) {
  ArgDecl decl = arg<T>(std::move(key));
  decl.required = false;
  return decl;
}

// The payload of a call whose arguments the dispatcher has already checked.
class CommandArgs {
 public:
  explicit CommandArgs(const Json& payload) : m_payload(payload) {}

  // A required argument (checked before the body runs, so reading cannot fail here).
  template <class T>
  T get(const std::string& key) const {
    return *record::read<T>(m_payload.at(key));
  }

  // An optional argument: absent when the key is missing or null.
  template <class T>
  std::optional<T> get_optional(const std::string& key) const {
    if (!m_payload.is_object())
      return std::nullopt;
    auto found = m_payload.find(key);
    if (found == m_payload.end() || found->is_null())
      return std::nullopt;
    return *record::read<T>(*found);
  }

  [[nodiscard]] const Json& payload() const { return m_payload; }

 private:
  const Json& m_payload;
};

struct CommandContext {
  framework::AppHandle app;
  framework::Caller caller;
};

using CommandBody = std::function<CommandResult(const CommandArgs&, const CommandContext&)>;

// Delivers the outcome to the calling page: a value resolves its promise, an error rejects it.
using Respond = std::function<void(CommandResult)>;

// The answer of a deferred call. Copies share one answer: the first `answer` reaches the page and
// later ones are dropped. When the last copy goes away unanswered the page is rejected with
// "command {name} failed: no answer", never left with a promise that does not settle.
class Responder {
 public:
  Responder(std::string command, Respond respond)
      : m_state(std::make_shared<State>(std::move(command), std::move(respond))) {}

  // True when this call delivered the answer, false when the call had already been answered.
  bool answer(CommandResult result) const {
    Respond respond;
    {
      std::lock_guard lock(m_state->mutex);
      respond = std::exchange(m_state->respond, nullptr);
    }
    if (!respond)
      return false;
    respond(std::move(result));
    return true;
  }

 private:
  struct State {
    State(std::string name, Respond deliver)
        : command(std::move(name)), respond(std::move(deliver)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
      if (respond)
        respond(fail(CommandError("command " + command + " failed: no answer")));
    }
    std::string command;
    std::mutex mutex;
    Respond respond;
  };
  std::shared_ptr<State> m_state;
};

// Reads what it needs from the arguments before returning: they do not outlive the call.
using DeferredBody = std::function<void(const CommandArgs&, const CommandContext&, Responder)>;

struct Command {
  std::string name;
  CommandMode mode = CommandMode::Async;
  std::vector<ArgDecl> args;
  CommandBody body;
  // Calls from one web view to commands of the same non-empty group run one after another, in
  // the order they arrived (a page that writes and then reads its database sees its write).
  std::string order_group = {};
  // Set instead of `body` for a command that answers later; such a command joins no order group.
  DeferredBody deferred = {};
};

// A command that answers later: `body` runs in `mode` and answers through its Responder.
inline Command deferred_command(std::string name, CommandMode mode, std::vector<ArgDecl> args,
                                DeferredBody body) {
  Command command{std::move(name), mode, std::move(args), {}};
  command.deferred = std::move(body);
  return command;
}

}  // namespace lumo::lib
