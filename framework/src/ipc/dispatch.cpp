/*
 * Takes a message from its text to an answer. handle_message parses it, attaches the caller and a
 * resolver, and passes the request to route, which picks a plugin command or the application's
 * invoke handler. Refusals, unknown commands and exceptions in route all end as a rejection on
 * that resolver.
 */
#include "ipc/dispatch.h"

#include <fmt/format.h>

#include <exception>
#include <string>
#include <utility>

#include "app_core.h"
#include "ipc/caller.h"
#include "ipc/message.h"
#include "lumo/framework/capability.h"

namespace lumo::framework::ipc {
namespace {

std::string not_found(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

// Copies what the entry recorded about its document, but asks the host for the current URL at this
// moment, since that one can move ahead of the committed one.
WebviewStanding standing_of(const AppCore& core, const WebviewEntry& entry) {
  WebviewStanding standing;
  standing.window_label = entry.window_label;
  standing.webview_label = entry.label;
  standing.frame_key = entry.frame_key;
  standing.committed_url = entry.committed_url;
  standing.first_origin = entry.first_origin;
  standing.current_url = core.webview_host->current_url(entry);
  standing.local_origin = core.local_origin;
  return standing;
}

}  // namespace

void handle_message(AppCore& core, const WebviewEntry& entry, std::string_view text,
                    Resolver::Deliver deliver) {
  // A child's message over its bound is refused before anything of it is read.
  auto message = parse_message(text, core.text_payload_commands,
                               entry.is_child ? kMaxChildMessageBytes : kMaxMessageBytes);
  // No resolver exists yet, so a parse failure goes straight to deliver.
  if (!message) {
    deliver(false, message.error());
    return;
  }
  InvokeRequest request;
  request.command = std::move(message->command);
  request.payload = std::move(message->payload);
  request.payload_text = std::move(message->payload_text);
  request.is_bytes = message->is_bytes;
  request.bytes = std::move(message->bytes);
  request.repeated_fields = std::move(message->repeated_fields);
  request.caller = caller_for(standing_of(core, entry), message->key);
  request.app = core.handle();
  // The name is copied into the resolver before the request is moved on, as the resolver needs it
  // for the text it sends when nobody answers.
  Resolver resolver(request.command, std::move(deliver));
  route(core, std::move(request), resolver);
}

void route(AppCore& core, InvokeRequest request, const Resolver& resolver) {
  // A copy, because request.command is rewritten and the request moved away before the error texts
  // below use the name.
  const std::string name = request.command;
  try {
    if (name.starts_with("plugin:")) {
      const auto parts = split_plugin_command(name);
      if (!parts) {
        resolver.reject(not_found(name));
        return;
      }
      Plugin* plugin = core.find_plugin(parts->plugin);
      // Asked before authorize, so a frame gets the plugin's own refusal text. An empty text is no
      // permission: the call still has to pass authorize.
      if (!request.caller.is_top_document && plugin != nullptr) {
        if (std::string text = plugin->frame_refusal(parts->command); !text.empty()) {
          resolver.reject(std::move(text));
          return;
        }
      }
      // Uses the full "plugin:" name and comes before the null check, so a caller without
      // permission gets the same kind of refusal whether or not the plugin exists.
      if (auto allowed = authorize(core.context.capability_tables, name, request.caller);
          !allowed) {
        resolver.reject(allowed.error());
        return;
      }
      if (plugin == nullptr) {
        resolver.reject(not_found(name));
        return;
      }
      const PluginCommands& commands = plugin->commands();
      const auto command = commands.find(parts->command);
      if (command == commands.end()) {
        resolver.reject(not_found(name));
        return;
      }
      // The plugin sees its bare command: "plugin:event|listen" arrives as "listen".
      request.command = parts->command;
      command->second(std::move(request), resolver);
      return;
    }
    // False means the handler did not take the command. An answer it gave anyway stands.
    if (!core.invoke_handler || !core.invoke_handler(std::move(request), resolver)) {
      if (!resolver.answered())
        resolver.reject(not_found(name));
    }
  } catch (const std::exception& error) {
    resolver.reject(fmt::format("Command {} failed: {}", name, error.what()));
  }
}

}  // namespace lumo::framework::ipc
