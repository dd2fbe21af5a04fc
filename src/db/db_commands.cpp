#include "db/db_commands.h"

#include "db/db_batch_statement.h"
#include "db/db_connection.h"
#include "db/db_text.h"

namespace lumo::db {
namespace {

using lib::arg;
using lib::Command;
using lib::CommandArgs;
using lib::CommandContext;
using lib::CommandMode;
using lib::CommandResult;
using lib::optional_arg;

// The application's own database.
Database& database(const CommandContext& context) {
  return *context.app.manage<Database>();
}

CommandResult db_init(const CommandArgs& args, const CommandContext& context) {
  const auto account_id = args.get_optional<std::string>("accountId");
  // A blank id means no account; a real one is passed on untrimmed (the file name trims it).
  std::optional<std::string_view> account;
  if (account_id && !trim_unicode(*account_id).empty())
    account = *account_id;
  if (auto done = database(context).init_with_account(account); !done)
    return fail(lib::CommandError(done.error()));
  return Json(nullptr);
}

CommandResult db_query(const CommandArgs& args, const CommandContext& context) {
  auto rows = database(context).query(args.get<std::string>("sql"),
                                      args.get<std::vector<Json>>("params"), "db_query");
  if (!rows)
    return fail(lib::CommandError(rows.error()));
  return std::move(*rows);
}

CommandResult db_query_one(const CommandArgs& args, const CommandContext& context) {
  auto rows = database(context).query(args.get<std::string>("sql"),
                                      args.get<std::vector<Json>>("params"), "db_query_one");
  if (!rows)
    return fail(lib::CommandError(rows.error()));
  if (rows->empty())
    return Json(nullptr);
  return std::move(rows->front());
}

CommandResult db_execute(const CommandArgs& args, const CommandContext& context) {
  auto changed = database(context).execute(args.get<std::string>("sql"),
                                           args.get<std::vector<Json>>("params"), "db_execute");
  if (!changed)
    return fail(lib::CommandError(changed.error()));
  return Json(*changed);
}

CommandResult db_execute_batch(const CommandArgs& args, const CommandContext& context) {
  // Read in place: the statements' texts and parameters are bound straight from the payload.
  const auto statements = args.get<std::vector<BatchStatementView>>("statements");
  if (auto done = database(context).execute_batch(statements, "db_execute_batch"); !done)
    return fail(lib::CommandError(done.error()));
  return Json(nullptr);
}

}  // namespace

// The database commands run on the blocking pool, one call after another for each page: a page
// that writes and then reads sees its own write.
constexpr const char* kOrderGroup = "database";

std::vector<Command> db_commands() {
  std::vector<Command> commands = {
      Command{"db_init", CommandMode::Blocking, {optional_arg<std::string>("accountId")}, db_init},
      Command{"db_query",
              CommandMode::Blocking,
              {arg<std::string>("sql"), arg<std::vector<Json>>("params")},
              db_query},
      Command{"db_query_one",
              CommandMode::Blocking,
              {arg<std::string>("sql"), arg<std::vector<Json>>("params")},
              db_query_one},
      Command{"db_execute",
              CommandMode::Blocking,
              {arg<std::string>("sql"), arg<std::vector<Json>>("params")},
              db_execute},
      Command{"db_execute_batch",
              CommandMode::Blocking,
              {arg<std::vector<BatchStatementView>>("statements")},
              db_execute_batch},
  };
  for (auto& command : commands)
    command.order_group = kOrderGroup;
  return commands;
}

}  // namespace lumo::db
