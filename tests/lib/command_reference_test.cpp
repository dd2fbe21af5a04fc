#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "command_reference.h"
#include "lib/app_commands.h"

namespace lumo::lib {
namespace {

using reference::Kind;

bool type_fits(Kind kind, const std::string& type) {
  switch (kind) {
    case Kind::Text:
      return type == "a string";
    case Kind::Integer:
      return type == "i64" || type == "i32";
    case Kind::Unsigned:
      return type == "u32" || type == "u64";
    case Kind::Unsigned32:
      return type == "u32";
    case Kind::Number:
      return type == "f64";
    case Kind::Boolean:
      return type == "a boolean";
    case Kind::Array:
      return type == "a sequence";
    case Kind::Object:
      return type.starts_with("struct ") || type == "a map";
  }
  return false;
}

reference::Mode mode_of(CommandMode mode) {
  switch (mode) {
    case CommandMode::Sync:
      return reference::Mode::Main;
    case CommandMode::Async:
      return reference::Mode::Worker;
    case CommandMode::Blocking:
      return reference::Mode::Blocking;
  }
  return reference::Mode::Main;
}

TEST(CommandReferenceTest, EveryRegisteredCommandMatchesItsRow) {
  CommandTable table;
  ASSERT_TRUE(app_lib::register_app_commands(table));
  const auto& pending = reference::not_yet_registered();
  std::set<std::string_view> seen;
  for (const auto& row : reference::rows()) {
    const Command* command = table.find(row.name);
    const bool is_pending = std::find(pending.begin(), pending.end(), row.name) != pending.end();
    if (command == nullptr) {
      EXPECT_TRUE(is_pending) << row.name << " is neither registered nor listed as pending";
      continue;
    }
    seen.insert(row.name);
    EXPECT_FALSE(is_pending) << row.name << " is registered: take it off the pending list";
    EXPECT_EQ(mode_of(command->mode), row.mode) << row.name;
    ASSERT_EQ(command->args.size(), row.args.size()) << row.name;
    for (std::size_t i = 0; i < row.args.size(); ++i) {
      const auto& expected = row.args[i];
      const auto& actual = command->args[i];
      EXPECT_EQ(actual.key, expected.key) << row.name;
      EXPECT_EQ(actual.required, expected.required) << row.name << " " << actual.key;
      EXPECT_TRUE(type_fits(expected.kind, actual.type))
          << row.name << " " << actual.key << ": " << actual.type;
    }
  }
  // Nothing outside the reference table answers.
  EXPECT_EQ(seen.size(), table.size());
}

}  // namespace
}  // namespace lumo::lib
