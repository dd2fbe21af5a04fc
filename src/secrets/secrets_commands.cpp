/*
 * Builds the three commands through which a page reads, writes and deletes secrets. Each handler
 * receives its parsed arguments, fetches the process's vault by way of the context's data folder,
 * and turns the vault's result into JSON or a command error. Names and sizes are not checked here,
 * since the vault does that.
 */
#include "secrets/secrets_commands.h"

#include "secrets/secret_vault.h"

namespace lumo::secrets {
namespace {

// Shared by secret_get and secret_delete; fields() ties the JSON key to the member.
struct NameArgs {
  std::string name;
  static constexpr auto fields() { return std::tuple{record::field("name", &NameArgs::name)}; }
};

struct PutArgs {
  std::string name;
  std::string value;
  static constexpr auto fields() {
    return std::tuple{record::field("name", &PutArgs::name),
                      record::field("value", &PutArgs::value)};
  }
};

// The first command to get here creates the vault, so it also bears the cost of probing for the
// Secret Service.
SecretVault& vault(const lib::CommandContext& context) {
  return process_vault(context.app.paths().data_dir);
}

// Success without a value becomes JSON null, which fits the nothing() answer declared by
// secret_put and secret_delete.
lib::CommandResult answer(Result<void> result) {
  if (!result)
    return fail(lib::CommandError(std::move(result.error())));
  return lumo::Json(nullptr);
}

// A write and the read after it, from one page, happen in that order.
lib::Command in_order(lib::Command command) {
  // All three commands carry the same group; one left out would lose its order relative to the
  // others.
  command.order_group = "secrets";
  return command;
}

}  // namespace

std::vector<lib::Command> secrets_commands() {
  std::vector<lib::Command> commands;
  commands.push_back(in_order(
      lib::command<NameArgs>(
          "secret_get", lib::CommandMode::Blocking,
          [](const NameArgs& args, const lib::CommandContext& context) -> lib::CommandResult {
            auto value = vault(context).get(args.name);
            if (!value)
              return fail(lib::CommandError(std::move(value.error())));
            // An absent secret gives null, while a stored empty string gives "", so the page can
            // tell them apart.
            return *value ? lumo::Json(std::move(**value)) : lumo::Json(nullptr);
          })
          .answers(lib::answer::or_null(lib::answer::text()))));
  commands.push_back(
      in_order(lib::command<PutArgs>("secret_put", lib::CommandMode::Blocking,
                                     [](const PutArgs& args,
                                        const lib::CommandContext& context) -> lib::CommandResult {
                                       return answer(vault(context).put(args.name, args.value));
                                     })
                   .answers(lib::answer::nothing())));
  commands.push_back(
      in_order(lib::command<NameArgs>("secret_delete", lib::CommandMode::Blocking,
                                      [](const NameArgs& args,
                                         const lib::CommandContext& context) -> lib::CommandResult {
                                        return answer(vault(context).remove(args.name));
                                      })
                   .answers(lib::answer::nothing())));
  return commands;
}

}  // namespace lumo::secrets
