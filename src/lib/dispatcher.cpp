#include "lib/dispatcher.h"

#include <fmt/format.h>
#include <array>
#include <string_view>

namespace lumo::lib {
namespace {

constexpr std::array<std::string_view, 4> kApplicationWindows = {
    "main", "widget", "call-share-controls", "call-share-members"};

std::string invalid_args(std::string_view key, std::string_view command, std::string_view why) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, why);
}

void run_command(const Command& command, const DispatchRequest& request,
                 const CommandContext& context, Respond respond) {
  if (auto read =
          read_arguments(command, request.payload, request.bytes_payload, request.repeated_fields);
      !read) {
    respond(fail(CommandError(read.error())));
    return;
  }
  const auto thrown = [&](const std::exception& error) {
    return fail(CommandError(fmt::format("command {} failed: {}", command.name, error.what())));
  };
  // A body is not meant to throw; the caller still gets an answer rather than a hung promise.
  if (command.deferred) {
    const Responder responder(command.name, std::move(respond));
    try {
      command.deferred(CommandArgs(request.payload), context, responder);
    } catch (const std::exception& error) {
      responder.answer(thrown(error));
    }
    return;
  }
  CommandResult result = [&]() -> CommandResult {
    try {
      return command.body(CommandArgs(request.payload), context);
    } catch (const std::exception& error) {
      return thrown(error);
    }
  }();
  respond(std::move(result));
}

}  // namespace

bool is_application_caller(const framework::Caller& caller) {
  if (!caller.is_local_page)
    return false;
  // The web view's own label decides: a child web view inside "main" ("pexo-child-<id>") is
  // never the application, whatever page it shows. A window's own web view carries the
  // window's label.
  if (caller.webview_label != caller.window_label)
    return false;
  for (auto label : kApplicationWindows) {
    if (caller.webview_label == label)
      return true;
  }
  return false;
}

Result<void> read_arguments(
    const Command& command, const Json& payload, bool bytes_payload,
    const std::map<std::string, std::string, std::less<>>& repeated_fields) {
  for (const auto& decl : command.args) {
    if (bytes_payload) {
      return fail(invalid_args(
          decl.key, command.name,
          fmt::format(
              "command {} expected a value for key {} but the IPC call used a bytes payload",
              command.name, decl.key)));
    }
    const Json* value = nullptr;
    if (payload.is_object()) {
      if (const auto repeated = repeated_fields.find(decl.key); repeated != repeated_fields.end())
        return fail(
            invalid_args(decl.key, command.name, record::duplicate_field(repeated->second)));
      const auto found = payload.find(decl.key);
      if (found != payload.end())
        value = &*found;
    }
    if (value == nullptr || (!decl.required && value->is_null())) {
      if (!decl.required)
        continue;
      return fail(
          invalid_args(decl.key, command.name,
                       fmt::format("command {} missing required key {}", command.name, decl.key)));
    }
    if (auto checked = decl.check(*value); !checked) {
      return fail(invalid_args(decl.key, command.name, checked.error()));
    }
  }
  return {};
}

Dispatcher::Dispatcher(std::shared_ptr<const CommandTable> table, framework::AppHandle app,
                       Executors executors)
    : m_table(std::move(table)), m_app(std::move(app)), m_executors(std::move(executors)) {}

bool Dispatcher::handle(DispatchRequest request, Respond respond) const {
  if (!is_application_caller(request.caller)) {
    respond(fail(CommandError(fmt::format("Command {} not allowed by ACL", request.command))));
    return true;
  }
  const Command* command = m_table->find(request.command);
  if (command == nullptr)
    return false;

  CommandContext context{m_app, request.caller};
  if (command->mode == CommandMode::Sync) {
    run_command(*command, request, context, std::move(respond));
    return true;
  }

  const std::string lane = command->order_group.empty()
                               ? std::string()
                               : command->order_group + '\n' + context.caller.webview_label;
  // The table outlives every task: it is shared, and the command pointer stays valid with it.
  auto task = [table = m_table, command, request = std::move(request), context = std::move(context),
               respond = std::move(respond)]() mutable {
    run_command(*command, request, context, std::move(respond));
  };
  const Spawn& executor =
      command->mode == CommandMode::Blocking ? m_executors.spawn_blocking : m_executors.spawn;
  if (lane.empty()) {
    executor(std::move(task));
  } else {
    m_executors.lanes->post(lane, std::move(task), executor);
  }
  return true;
}

}  // namespace lumo::lib
