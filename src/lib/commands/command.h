// The application's own commands: how an owner module declares one.
//
// A module builds each command with `command<Args>(name, mode, body).answers(type)`: `Args` is
// the record of its arguments (lib/commands/command_args.h) and `type` what the body resolves the
// page's promise with (lib/commands/command_answer.h), both stated once; the body receives the
// record already read. The dispatcher checks the caller and finds the command by name; the command
// then reads its record from the payload (a failure rejects the call with "invalid args `key` for
// command `name`: ..." before the body runs) and runs the body, at once on the main thread (Sync),
// as a task on the runtime (Async), or on the blocking pool (Blocking: anything that touches the
// disk, the network or a child process). A command without arguments uses `NoArgs`.
//
// A body that has to wait (a timer, a window manager's reply) without holding its thread is
// declared with `deferred_command` instead: it receives a Responder, returns at once and answers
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

#include "lib/commands/command_answer.h"
#include "lib/commands/command_args.h"
#include "lumo/framework/app_handle.h"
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

struct CommandContext {
  framework::AppHandle app;
  framework::Caller caller;
};

// What the table keeps of a body: it reads the command's record from the payload, then runs.
using CommandBody = std::function<CommandResult(const CallPayload&, const CommandContext&)>;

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

using DeferredBody = std::function<void(const CallPayload&, const CommandContext&, Responder)>;

struct Command {
  std::string name;
  CommandMode mode = CommandMode::Async;
  // The fields of the command's record, as `command<Args>` declares them.
  std::vector<ArgDecl> args;
  CommandBody body;
  // Calls from one web view to commands of the same non-empty group run one after another, in
  // the order they arrived (a page that writes and then reads its database sees its write).
  std::string order_group = {};
  // Set instead of `body` for a command that answers later; such a command joins no order group.
  DeferredBody deferred = {};
  // The framework hands this command its payload as JSON text (CallPayload::text), unparsed.
  bool takes_payload_text = false;
  // What the command answers; the manifest refuses a command that does not say.
  std::optional<answer::Type> answer_type = {};

  Command answers(answer::Type type) && {
    answer_type = std::move(type);
    return std::move(*this);
  }
};

// A command whose body takes its arguments as the record `Args`:
//   CommandResult body(Args args, const CommandContext& context)
template <record::HasFields Args, class Body>
Command command(std::string name, CommandMode mode, Body body) {
  Command out{std::move(name), mode, declared_args<Args>(), {}};
  out.body = [name = out.name, body = std::move(body)](
                 const CallPayload& payload, const CommandContext& context) -> CommandResult {
    auto args = read_args<Args>(name, payload);
    if (!args)
      return fail(CommandError(std::move(args.error())));
    return body(std::move(*args), context);
  };
  return out;
}

// A command with a second, faster reader that takes its arguments straight from the payload
// text, for payloads too large to be worth a JSON tree:
//   std::optional<Fast> read_text(std::string_view payload_text)
//   CommandResult fast_body(Fast args, const CommandContext& context)
// `read_text` declines (nullopt) whatever it does not take. The payload then goes the value
// road of `command<Args>`: parsed, read as `Args` with every refusal text, and run by `body`.
// A payload with a repeated key always goes the value road, which refuses it.
template <record::HasFields Args, class ReadText, class FastBody, class Body>
Command text_command(std::string name, CommandMode mode, ReadText read_text, FastBody fast_body,
                     Body body) {
  Command out = command<Args>(std::move(name), mode, std::move(body));
  out.takes_payload_text = true;
  out.body = [value_road = std::move(out.body), read_text = std::move(read_text),
              fast_body = std::move(fast_body)](const CallPayload& payload,
                                                const CommandContext& context) -> CommandResult {
    if (payload.text == nullptr)
      return value_road(payload, context);
    const bool repeats = payload.repeated_fields != nullptr && !payload.repeated_fields->empty();
    if (!payload.bytes && !repeats) {
      if (auto args = read_text(std::string_view(*payload.text)))
        return fast_body(std::move(*args), context);
    }
    Json json = Json::parse(*payload.text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
      json = nullptr;
    return value_road(CallPayload{json, payload.bytes, payload.repeated_fields}, context);
  };
  return out;
}

// A command that answers later through its responder:
//   void body(Args args, const CommandContext& context, Responder responder)
// Arguments that cannot be read answer the call at once, before the body runs.
template <record::HasFields Args, class Body>
Command deferred_command(std::string name, CommandMode mode, Body body) {
  Command out{std::move(name), mode, declared_args<Args>(), {}};
  out.deferred = [name = out.name, body = std::move(body)](const CallPayload& payload,
                                                           const CommandContext& context,
                                                           Responder responder) {
    auto args = read_args<Args>(name, payload);
    if (!args) {
      responder.answer(fail(CommandError(std::move(args.error()))));
      return;
    }
    body(std::move(*args), context, std::move(responder));
  };
  return out;
}

}  // namespace lumo::lib
