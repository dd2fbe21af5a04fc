// The command manifest: what it states of each command (where it runs, its arguments, its
// answer), and the application's table against the copy the front end's command map is
// generated from.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "lib/app_commands.h"
#include "lib/commands/command_manifest.h"

namespace lumo::lib {
namespace {

// Sample arguments with one required and one optional field. The std::optional member is what the
// manifest reports as "required": false, with the type u32.
struct LookupArgs {
  std::string sql;
  std::optional<std::uint32_t> lines;
  // Pairs each key used in the JSON with the member that receives it. A member left out of this
  // tuple would not be part of the described arguments.
  static constexpr auto fields() {
    return std::tuple{record::field("sql", &LookupArgs::sql),
                      record::field("lines", &LookupArgs::lines)};
  }
};

// A body for commands that are only described. Its null result tells the manifest nothing: the
// stated answer comes from answers(), which the refusal test leaves out.
CommandResult no_answer(NoArgs, const CommandContext&) {
  return Json(nullptr);
}

struct AnswerCase {
  const char* name;
  answer::Type type;
  Json expected;
};

TEST(CommandAnswerTest, DescribesEachKindOfValue) {
  const auto text = Json{{"kind", "string"}};
  // Composite types nest the description of their parts. The third value in a record field marks
  // it optional, so "size" gets "optional": true while "path" gets false. or_null isn't a flag on
  // the type but a union of it with null.
  const std::vector<AnswerCase> cases = {
      {"nothing", answer::nothing(), Json{{"kind", "null"}}},
      {"text", answer::text(), text},
      {"text among", answer::text_among({"a", "b"}),
       Json{{"kind", "string"}, {"values", {"a", "b"}}}},
      {"number", answer::number(), Json{{"kind", "number"}}},
      {"boolean", answer::boolean(), Json{{"kind", "boolean"}}},
      {"any value", answer::any_value(), Json{{"kind", "unknown"}}},
      {"list", answer::list_of(answer::text()), Json{{"kind", "array"}, {"items", text}}},
      {"map", answer::map_of(answer::text()), Json{{"kind", "map"}, {"values", text}}},
      {"record", answer::record({{"path", answer::text()}, {"size", answer::number(), true}}),
       Json{{"kind", "record"},
            {"fields",
             {Json{{"key", "path"}, {"type", text}, {"optional", false}},
              Json{{"key", "size"}, {"type", {{"kind", "number"}}}, {"optional", true}}}}}},
      {"or null", answer::or_null(answer::text()),
       Json{{"kind", "union"}, {"of", {text, Json{{"kind", "null"}}}}}},
  };
  for (const auto& entry : cases)
    EXPECT_EQ(entry.type.description(), entry.expected) << entry.name;
}

TEST(CommandManifestTest, StatesEachCommandsModeArgumentsAndAnswer) {
  CommandTable table;
  Command lookup = command<LookupArgs>("sample_lookup", CommandMode::Blocking,
                                       [](LookupArgs, const CommandContext&) -> CommandResult {
                                         return Json::array();
                                       })
                       .answers(answer::list_of(answer::map_of(answer::any_value())));
  // Set on the finished command before it is moved into the table. It appears as "orderGroup";
  // sample_report has no group, and its entry has no such key.
  lookup.order_group = "database";
  ASSERT_TRUE(table.add(std::move(lookup)));
  ASSERT_TRUE(table.add(
      command<NoArgs>("sample_report", CommandMode::Sync, no_answer).answers(answer::nothing())));

  auto manifest = command_manifest(table);
  ASSERT_TRUE(manifest) << manifest.error();
  // The manifest uses its own words for the modes: Blocking is written "blocking" and Sync is
  // written "main". A command without arguments still gets an empty "args" list.
  const Json expected = Json::parse(R"([
    {"name": "sample_lookup", "mode": "blocking", "orderGroup": "database",
     "args": [{"key": "sql", "type": "a string", "required": true},
              {"key": "lines", "type": "u32", "required": false}],
     "answer": {"kind": "array", "items": {"kind": "map", "values": {"kind": "unknown"}}}},
    {"name": "sample_report", "mode": "main", "args": [], "answer": {"kind": "null"}}
  ])");
  EXPECT_EQ(*manifest, expected);
}

TEST(CommandManifestTest, RefusesACommandThatDoesNotStateItsAnswer) {
  CommandTable table;
  // This command is complete, so the error can only come from the second one.
  ASSERT_TRUE(table.add(
      command<NoArgs>("sample_report", CommandMode::Sync, no_answer).answers(answer::nothing())));
  ASSERT_TRUE(table.add(command<NoArgs>("sample_silent", CommandMode::Async, no_answer)));
  auto manifest = command_manifest(table);
  // One command without a stated answer fails the whole manifest; it isn't just left out of the
  // list.
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error(), "command `sample_silent` does not state its answer");
}

// Reads the file whose path the build supplies through the macro. With exceptions turned off, a
// missing or malformed file gives a discarded value that is not an array, and the caller's
// is_array check reports it with the path.
Json front_end_copy() {
  std::ifstream in(LUMO_FRONTEND_COMMAND_MANIFEST, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
}

// The front end's command map is generated from this copy: a command the table registers that
// the copy lacks, or one whose arguments or answer differ, fails here by name.
TEST(CommandManifestTest, TheFrontEndsCopyStatesTheApplicationsTable) {
  CommandTable table;
  ASSERT_TRUE(app_lib::register_app_commands(table));
  auto manifest = command_manifest(table);
  ASSERT_TRUE(manifest) << manifest.error();
  // Each registered command must have produced an entry, or the comparison below would miss some.
  ASSERT_EQ(manifest->size(), table.size());

  const Json copy = front_end_copy();
  ASSERT_TRUE(copy.is_array()) << LUMO_FRONTEND_COMMAND_MANIFEST << " is not a JSON array";
  // Indexed by name, so the order of commands in the copy doesn't matter.
  std::map<std::string, Json> copied;
  for (const auto& entry : copy)
    copied.emplace(entry.at("name").get<std::string>(), entry);
  for (const auto& entry : *manifest) {
    const auto name = entry.at("name").get<std::string>();
    const auto found = copied.find(name);
    if (found == copied.end()) {
      // ADD_FAILURE records the problem and lets the loop go on, so one run names every command
      // that is out of step.
      ADD_FAILURE() << name << " is registered but missing from the front end's manifest";
      continue;
    }
    EXPECT_EQ(found->second, entry) << name << " differs in the front end's manifest";
    // Erased even when the entries differ, so that a changed command isn't reported a second time
    // as unregistered.
    copied.erase(found);
  }
  // Whatever was not matched above exists only in the copy, for example a command that has been
  // removed from or renamed in the table.
  for (const auto& [name, entry] : copied)
    ADD_FAILURE() << name << " is in the front end's manifest but not registered";
}

}  // namespace
}  // namespace lumo::lib
