#include "lib/dispatcher.h"

#include <fmt/format.h>
#include <array>
#include <string_view>

namespace lumo::lib {
namespace {

constexpr std::array<std::string_view, 4> kApplicationWindows = {
    "main", "widget", "call-share-controls", "call-share-members"};

void run_command(const Command& command, const DispatchRequest& request,
                 const CommandContext& context, Respond respond) {
  const CallPayload payload{request.payload, request.bytes_payload, &request.repeated_fields,
                            request.payload_text ? &*request.payload_text : nullptr};
  const auto thrown = [&](const std::exception& error) {
    return fail(CommandError(fmt::format("command {} failed: {}", command.name, error.what())));
  };
  // A body is not meant to throw; the caller still gets an answer rather than a hung promise.
  if (command.deferred) {
    const Responder responder(command.name, std::move(respond));
    try {
      command.deferred(payload, context, responder);
    } catch (const std::exception& error) {
      responder.answer(thrown(error));
    }
    return;
  }
  CommandResult result = [&]() -> CommandResult {
    try {
      return command.body(payload, context);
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
