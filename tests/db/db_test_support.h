// Helpers of the database tests: private temporary folders, a raw SQLite connection to look at
// what landed in a file, and calling the database commands the way the dispatcher does.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "lumo/json.h"

#include "db/db_commands.h"
#include "db/db_connection.h"
#include "db/db_sqlite.h"
#include "ipc/message.h"
#include "lib/dispatcher.h"
#include "lumo/framework/app.h"

namespace lumo::db::testing {

using Json = lumo::Json;

class TempDir {
 public:
  TempDir() {
    // Memory-backed when the machine has it: every committed statement of a set-up run syncs.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "lumo-db-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      ADD_FAILURE() << "mkdtemp failed";
    m_path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// The whole content of a file ("" when it cannot be read).
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A plain connection of the test's own, beside whatever pool the code under test holds.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    if (sqlite3_open(file.c_str(), &raw) != SQLITE_OK)
      ADD_FAILURE() << "cannot open " << file;
    m_db.reset(raw);
  }

  [[nodiscard]] sqlite3* get() const { return m_db.get(); }

  void exec(const std::string& sql) const {
    auto done = exec_batch(m_db.get(), sql);
    ASSERT_TRUE(done.has_value()) << sql << ": " << done.error();
  }

  // Every row as a vector of column texts (NULL as "NULL").
  [[nodiscard]] std::vector<std::vector<std::string>> rows(const std::string& sql) const {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db.get());
      return out;
    }
    StatementHandle stmt(raw);
    while (sqlite3_step(raw) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(raw); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
        row.emplace_back(text != nullptr ? std::string(text, static_cast<std::size_t>(
                                                                 sqlite3_column_bytes(raw, i)))
                                         : "NULL");
      }
      out.push_back(std::move(row));
    }
    return out;
  }

  // The first column of the first row, "" when there is no row.
  [[nodiscard]] std::string scalar(const std::string& sql) const {
    const auto all = rows(sql);
    return all.empty() || all.front().empty() ? std::string() : all.front().front();
  }

  [[nodiscard]] std::vector<std::string> column_names(const std::string& table) const {
    std::vector<std::string> names;
    for (const auto& row : rows("PRAGMA table_info(" + table + ")"))
      names.push_back(row[1]);
    return names;
  }

 private:
  SqliteHandle m_db;
};

// An application that is never run, for one test: its handle keeps the state the commands reach
// (the database), so every test starts from none.
class TestApp {
 public:
  [[nodiscard]] framework::AppHandle handle() const { return m_app.handle(); }
  [[nodiscard]] Database& database() const { return *handle().manage<Database>(); }

  // Calls a database command as a page's call reaches it: the IPC message is parsed as the
  // framework parses it on arrival (a command that takes its payload as text gets the text),
  // then the command reads its arguments (a missing required key or a value its reader refuses
  // rejects the call with the page's text) and runs its body.
  lib::CommandResult call(const std::string& name, const Json& payload) const {
    return call_message(name, Json{{"cmd", name}, {"payload", payload}}.dump());
  }

  // The same for the message text as the page posts it.
  lib::CommandResult call_message(const std::string& name, const std::string& message) const {
    const lib::Command* command = find(name);
    if (command == nullptr)
      return fail(lib::CommandError("no command " + name));
    framework::ipc::TextPayloadCommands text_payloads;
    if (command->takes_payload_text)
      text_payloads.insert(name);
    auto parsed = framework::ipc::parse_message(message, text_payloads);
    if (!parsed)
      return fail(lib::CommandError(parsed.error()));
    const lib::CallPayload call{parsed->payload, parsed->is_bytes, &parsed->repeated_fields,
                                parsed->payload_text ? &*parsed->payload_text : nullptr};
    return command->body(call, lib::CommandContext{handle(), {}});
  }

  // The command given its payload as a parsed value, whether or not it takes text.
  lib::CommandResult call_with_value(const std::string& name, const Json& payload) const {
    const lib::Command* command = find(name);
    if (command == nullptr)
      return fail(lib::CommandError("no command " + name));
    return command->body({payload}, lib::CommandContext{handle(), {}});
  }

 private:
  static const lib::Command* find(const std::string& name) {
    static const auto commands = db_commands();
    for (const auto& command : commands) {
      if (command.name == name)
        return &command;
    }
    return nullptr;
  }

  framework::App m_app;
};

inline std::string error_text(const lib::CommandResult& result) {
  if (result.has_value())
    return "(success: " + result->dump() + ")";
  return result.error().is_text() ? result.error().value.get<std::string>()
                                  : result.error().value.dump();
}

}  // namespace lumo::db::testing
