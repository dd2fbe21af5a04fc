#include "db/db_commands.h"

#include <chrono>

#include "db/db_batch_statement.h"
#include "db/db_batch_text.h"
#include "db/db_connection.h"
#include "db/db_text.h"

namespace lumo::db {
namespace {

using lib::Command;
using lib::CommandContext;
using lib::CommandMode;
using lib::CommandResult;

struct InitArgs {
  std::optional<std::string> account_id;
  static constexpr auto fields() {
    return std::tuple{record::field("accountId", &InitArgs::account_id)};
  }
};

// db_query, db_query_one and db_execute.
struct StatementArgs {
  std::string sql;
  std::vector<Json> params;
  static constexpr auto fields() {
    return std::tuple{record::field("sql", &StatementArgs::sql),
                      record::field("params", &StatementArgs::params)};
  }
};

struct BatchArgs {
  // Read in place: the statements' texts and parameters are bound straight from the payload.
  std::vector<BatchStatementView> statements;
  static constexpr auto fields() {
    return std::tuple{record::field("statements", &BatchArgs::statements)};
  }
};

// The application's own database.
Database& database(const CommandContext& context) {
  return *context.app.manage<Database>();
}

CommandResult db_init(const InitArgs& args, const CommandContext& context) {
  // A blank id means no account; a real one is passed on untrimmed (the file name trims it).
  std::optional<std::string_view> account;
  if (args.account_id && !trim_unicode(*args.account_id).empty())
    account = *args.account_id;
  if (auto done = database(context).init_with_account(account); !done)
    return fail(lib::CommandError(done.error()));
  return Json(nullptr);
}

// The file the last failed set-up found damaged, by its name, or null.
CommandResult db_damaged_file(lib::NoArgs, const CommandContext& context) {
  const auto damaged = database(context).damaged_file();
  if (!damaged)
    return Json(nullptr);
  return Json{{"fileName", damaged->path.filename().string()}};
}

// Sets the damaged file aside and makes a fresh one of its name current. The file is the one
// the shell found damaged: the page names none.
CommandResult db_rebuild(lib::NoArgs, const CommandContext& context) {
  auto rebuilt = database(context).rebuild_damaged_file(std::chrono::system_clock::now());
  if (!rebuilt)
    return fail(lib::CommandError(rebuilt.error()));
  return Json{{"fileName", rebuilt->path.filename().string()},
              {"setAsideName", rebuilt->set_aside.filename().string()}};
}

CommandResult db_query(const StatementArgs& args, const CommandContext& context) {
  auto rows = database(context).query(args.sql, args.params, "db_query");
  if (!rows)
    return fail(lib::CommandError(rows.error()));
  return std::move(*rows);
}

CommandResult db_query_one(const StatementArgs& args, const CommandContext& context) {
  auto rows = database(context).query(args.sql, args.params, "db_query_one");
  if (!rows)
    return fail(lib::CommandError(rows.error()));
  if (rows->empty())
    return Json(nullptr);
  return std::move(rows->front());
}

CommandResult db_execute(const StatementArgs& args, const CommandContext& context) {
  auto changed = database(context).execute(args.sql, args.params, "db_execute");
  if (!changed)
    return fail(lib::CommandError(changed.error()));
  return Json(*changed);
}

CommandResult db_execute_batch(const BatchArgs& args, const CommandContext& context) {
  if (auto done = database(context).execute_batch(args.statements, "db_execute_batch"); !done)
    return fail(lib::CommandError(done.error()));
  return Json(nullptr);
}

// The same batch read straight from the payload text.
CommandResult db_execute_text_batch(const TextBatch& batch, const CommandContext& context) {
  if (auto done = database(context).execute_batch(batch, "db_execute_batch"); !done)
    return fail(lib::CommandError(done.error()));
  return Json(nullptr);
}

}  // namespace

// The database commands run on the blocking pool, one call after another for each page: a page
// that writes and then reads sees its own write.
constexpr const char* kOrderGroup = "database";

std::vector<Command> db_commands() {
  namespace answer = lib::answer;
  // A row: its columns by name.
  const answer::Type row = answer::map_of(answer::any_value());
  std::vector<Command> commands;
  commands.push_back(
      lib::command<InitArgs>("db_init", CommandMode::Blocking, db_init).answers(answer::nothing()));
  commands.push_back(
      lib::command<lib::NoArgs>("db_damaged_file", CommandMode::Blocking, db_damaged_file)
          .answers(answer::or_null(answer::record({{"fileName", answer::text()}}))));
  commands.push_back(lib::command<lib::NoArgs>("db_rebuild", CommandMode::Blocking, db_rebuild)
                         .answers(answer::record(
                             {{"fileName", answer::text()}, {"setAsideName", answer::text()}})));
  commands.push_back(lib::command<StatementArgs>("db_query", CommandMode::Blocking, db_query)
                         .answers(answer::list_of(row)));
  commands.push_back(
      lib::command<StatementArgs>("db_query_one", CommandMode::Blocking, db_query_one)
          .answers(answer::or_null(row)));
  // The number of rows the statement changed.
  commands.push_back(lib::command<StatementArgs>("db_execute", CommandMode::Blocking, db_execute)
                         .answers(answer::number()));
  // A batch of thousands of rows is read from its text without a JSON tree.
  commands.push_back(lib::text_command<BatchArgs>("db_execute_batch", CommandMode::Blocking,
                                                  read_text_batch, db_execute_text_batch,
                                                  db_execute_batch)
                         .answers(answer::nothing()));
  for (auto& command : commands)
    command.order_group = kOrderGroup;
  return commands;
}

}  // namespace lumo::db
