// Resolving permission manifests and deciding calls with small, made-up tables.
#include <gtest/gtest.h>

#include "lumo/framework/context.h"

namespace lumo::framework {
namespace {

using Strings = std::vector<std::string>;

// Expands permission manifests into command lists, resolves capabilities against them, decides
// single calls from the resulting tables, and builds whole contexts from configuration. The
// permission tests start from the three small manifests returned here or from tiny ones written
// into a case table. Data runs one way: manifests and capabilities go into `resolve_capabilities`,
// and its tables go into `authorize`. The functions under test report faults as an error value, so
// the tests check success or failure first and read the text afterwards. The context tests at the
// end use the generated fixture context or JSON parsed on the spot.
std::vector<PluginManifest> manifests() {
  // Listing a command is enough to create its permissions: `read` yields `allow-read` and
  // `deny-read`. For `write_all` the underscore becomes a hyphen in the permission name,
  // `files:allow-write-all`, but stays in the command, `plugin:files|write_all`.
  PluginManifest files{"files", "files", {"read", "write_all"}, {}, {}};
  // One permission that both allows and denies. The Authorize tests rely on its deny of
  // `write_all` to overrule the grant in `files:everything`.
  files.permissions.push_back({"read-only", "", {"read"}, {"write_all"}});
  files.sets.push_back({"default", "", {"allow-read"}});
  // A set may name another set. Entries without a prefix are looked up under the manifest's own
  // prefix, so `default` here means `files:default`.
  files.sets.push_back({"everything", "", {"default", "allow-write-all"}});
  // This manifest has a prefix but no plugin and no commands, so its set entries must spell out
  // the prefix of the manifest they come from. It is returned before `shell`, which it refers to,
  // so expansion can't depend on manifests arriving in dependency order.
  PluginManifest umbrella{
      "", "core", {}, {}, {{"default", "", {"files:default", "shell:allow-exec"}}}};
  PluginManifest shell{"shell", "shell", {}, {{"allow-exec", "", {"exec"}, {}}}, {}};
  return {files, umbrella, shell};
}

TEST(ResolvePermissions, ExpandsGeneratedPermissionsAndNestedSets) {
  auto expanded = expand_permissions(manifests());
  // The message after `<<` is evaluated only when the assertion fails, so `error()` is not read
  // from a successful result.
  ASSERT_TRUE(expanded) << expanded.error();
  EXPECT_EQ(expanded->at("files:allow-write-all").allowed, Strings{"plugin:files|write_all"});
  EXPECT_EQ(expanded->at("files:deny-read").denied, Strings{"plugin:files|read"});
  // `everything` leads to `default` and on to `allow-read`, which gives `read`; its second entry,
  // `allow-write-all`, adds `write_all`.
  EXPECT_EQ(expanded->at("files:everything").allowed,
            (Strings{"plugin:files|read", "plugin:files|write_all"}));
  // Entries from two other manifests end up in one list, each command keeping the name of its own
  // plugin rather than the prefix `core`.
  EXPECT_EQ(expanded->at("core:default").allowed,
            (Strings{"plugin:files|read", "plugin:shell|exec"}));
  EXPECT_EQ(expanded->at("files:read-only").denied, Strings{"plugin:files|write_all"});
}

TEST(PermissionRecords, RoundTripThroughJson) {
  // The three manifests between them cover generated and explicit permissions, nested sets and an
  // empty plugin name, so a field lost in either direction shows up as an inequality.
  for (const auto& manifest : manifests()) {
    const lumo::Json json = manifest;
    auto back = plugin_manifest_from_json(json);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, manifest) << json.dump();
  }
  // `local` is false and a remote pattern is given, so neither can be lost unnoticed. `x:allow-y`
  // exists in no manifest: reading a capability does not look its permissions up, that happens in
  // `resolve_capabilities`.
  const Capability capability{"c", "d", {"pexo-child-*"}, false, {"https://*"}, {"x:allow-y"}};
  auto back = capability_from_json(lumo::Json(capability));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, capability);
  // Unknown keys are refused; "$" keys are comments.
  const auto unknown = capability_from_json(lumo::Json{{"identifier", "c"},
                                                       {"windows", {"w"}},
                                                       {"permissions", lumo::Json::array()},
                                                       {"webviews", {"w"}}});
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().find("unknown field `webviews`"), std::string::npos) << unknown.error();
  // Besides the comment key, this shows that `description`, `local` and the remote patterns may be
  // left out.
  EXPECT_TRUE(capability_from_json(lumo::Json{{"identifier", "c"},
                                              {"windows", {"w"}},
                                              {"permissions", lumo::Json::array()},
                                              {"$comment", "x"}}));
}

// One faulty input and a fragment of the message it must produce. Matching a fragment leaves the
// surrounding wording free to change.
struct BadManifestCase {
  std::string name;
  std::vector<PluginManifest> manifests;
  std::vector<Capability> capabilities;
  std::string error_part;
};

class ResolveErrors : public testing::TestWithParam<BadManifestCase> {};

TEST_P(ResolveErrors, NameTheFault) {
  // Mind the order: the capabilities come first in this call but second in the struct.
  auto tables = resolve_capabilities(GetParam().capabilities, GetParam().manifests);
  ASSERT_FALSE(tables);
  EXPECT_NE(tables.error().find(GetParam().error_part), std::string::npos) << tables.error();
}

// The last function turns each case's `name` into part of the test name, so names must be unique
// and made of letters, digits or underscores. Cases with an empty capability list show that
// manifests are checked even when no capability uses them. In `ExplicitClashesWithGenerated` the
// command `one` already generates `allow-one`, so writing it out again is a duplicate. A
// capability must give the full name, hence the unknown `allow-read`, while a set entry
// `allow-two` in manifest `a` is reported as `a:allow-two`.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveErrors,
    testing::Values(BadManifestCase{"UnknownPermission",
                                    manifests(),
                                    {{"c", "", {"main"}, true, {}, {"files:allow-delete"}}},
                                    "capability `c`: unknown permission `files:allow-delete`"},
                    BadManifestCase{"UnqualifiedPermission",
                                    manifests(),
                                    {{"c", "", {"main"}, true, {}, {"allow-read"}}},
                                    "unknown permission `allow-read`"},
                    BadManifestCase{
                        "DuplicateCapability",
                        manifests(),
                        {{"c", "", {"main"}, true, {}, {}}, {"c", "", {"w"}, true, {}, {}}},
                        "capability `c` is defined twice"},
                    BadManifestCase{"BadRemotePattern",
                                    manifests(),
                                    {{"c", "", {"main"}, false, {"*.example.com"}, {}}},
                                    "invalid remote URL pattern `*.example.com`"},
                    BadManifestCase{"DuplicatePrefix",
                                    {{"a", "x", {"one"}, {}, {}}, {"b", "x", {"two"}, {}, {}}},
                                    {},
                                    "permission manifest `x` is defined twice"},
                    BadManifestCase{"ExplicitClashesWithGenerated",
                                    {{"a", "a", {"one"}, {{"allow-one", "", {"one"}, {}}}, {}}},
                                    {},
                                    "permission `a:allow-one` is defined twice"},
                    BadManifestCase{"SetCycle",
                                    {{"a", "a", {"one"}, {}, {{"x", "", {"y"}}, {"y", "", {"x"}}}}},
                                    {},
                                    "includes itself"},
                    BadManifestCase{"SetWithUnknownEntry",
                                    {{"a", "a", {"one"}, {}, {{"default", "", {"allow-two"}}}}},
                                    {},
                                    "permission set `a:default`: unknown permission `a:allow-two`"},
                    BadManifestCase{"CommandsWithoutPlugin",
                                    {{"", "core", {"one"}, {}, {}}},
                                    {},
                                    "names command `one` but no plugin"}),
    [](const testing::TestParamInfo<BadManifestCase>& info) { return info.param.name; });

// The window `tool-1` matches both local capabilities, `main` only the first. That difference
// alone decides whether `write_all` passes.
TEST(Authorize, DenyInAnyMatchingCapabilityWins) {
  const std::vector<Capability> capabilities = {
      {"grant", "", {"main", "tool-*"}, true, {}, {"files:everything"}},
      {"restrict", "", {"tool-*"}, true, {}, {"files:read-only"}},
      {"remote", "", {"tool-*"}, false, {"https://*.example.com"}, {"files:allow-read"}},
  };
  auto tables = resolve_capabilities(capabilities, manifests());
  ASSERT_TRUE(tables) << tables.error();
  EXPECT_TRUE(authorize(*tables, "plugin:files|write_all", "main", "main", "x://l/", true));
  // Both `grant` and `restrict` allow `read` and neither denies it, so the deny of one command
  // leaves the other usable.
  EXPECT_TRUE(authorize(*tables, "plugin:files|read", "tool-1", "tool-1", "x://l/", true));
  // The webview label is empty here, and the expected message accordingly speaks of the window
  // alone.
  const auto denied = authorize(*tables, "plugin:files|write_all", "tool-1", "", "x://l/", true);
  ASSERT_FALSE(denied);
  // Compared in full because the text has to name the capability holding the deny; without it a
  // refusal despite a matching grant would be hard to trace.
  EXPECT_EQ(denied.error(),
            "plugin:files|write_all denied on window \"tool-1\" (local page x://l/) by capability "
            "\"restrict\"");
  // A deny only counts where its capability applies: remote pages of tool windows.
  EXPECT_TRUE(
      authorize(*tables, "plugin:files|read", "tool-2", "tool-2", "https://a.example.com/", false));
  EXPECT_FALSE(
      authorize(*tables, "plugin:files|read", "tool-2", "tool-2", "https://example.com/", false));
  // On a remote page only the capability `remote` applies, and it allows nothing but `read`. The
  // grant of `write_all` in `grant` is for local pages.
  EXPECT_FALSE(authorize(*tables, "plugin:files|write_all", "tool-2", "tool-2",
                         "https://a.example.com/", false));
  // Two permissions allow read: the refusal names both.
  const auto refused = authorize(*tables, "plugin:files|read", "other", "other", "x://l/", true);
  ASSERT_FALSE(refused);
  // The hint lists single permissions that allow the command. Sets that contain it, such as
  // `files:default`, are not listed.
  EXPECT_NE(refused.error().find("(needs files:allow-read or files:read-only)"), std::string::npos)
      << refused.error();
}

TEST(Authorize, CallerOverloadUsesTheCallerFields) {
  auto tables =
      resolve_capabilities({{"c", "", {"main"}, true, {}, {"files:default"}}}, manifests());
  ASSERT_TRUE(tables);
  EXPECT_TRUE(
      authorize(*tables, "plugin:files|read", Caller{"main", "main", "x://l/", true, true}));
  EXPECT_FALSE(
      authorize(*tables, "plugin:files|read", Caller{"main", "main", "https://a/", false, true}));
  // The window is `main`, but the webview label `child` is what gets matched against the
  // capability, and no pattern covers it.
  EXPECT_FALSE(
      authorize(*tables, "plugin:files|read", Caller{"main", "child", "x://l/", true, true}));
}

// The last `Caller` field tells whether the call comes from the top document. With it false, a
// call is refused even where the same webview and page would otherwise be granted.
TEST(Authorize, FramesAreAllowedNothing) {
  // A remote capability that would grant the top document of "tool-*" its command.
  auto tables =
      resolve_capabilities({{"c", "", {"main"}, true, {}, {"files:default"}},
                            {"r", "", {"tool-*"}, false, {"https://*"}, {"files:allow-read"}}},
                           manifests());
  ASSERT_TRUE(tables);
  EXPECT_TRUE(authorize(*tables, "plugin:files|read",
                        Caller{"main", "tool-1", "https://a.example/", false, true}));
  // Differs from the allowed call above only in the last field, so the refusal can have no other
  // cause.
  const auto frame_of_remote = authorize(
      *tables, "plugin:files|read", Caller{"main", "tool-1", "https://a.example/", false, false});
  ASSERT_FALSE(frame_of_remote);
  // The refusal carries no "needs" hint, since no permission would help a frame.
  EXPECT_EQ(frame_of_remote.error(),
            "plugin:files|read not allowed on a frame of webview \"tool-1\" of window \"main\" "
            "(page https://a.example/)");
  EXPECT_FALSE(
      authorize(*tables, "plugin:files|read", Caller{"main", "main", "x://l/", false, false}));
}

TEST(FixtureContext, ResolvesTheFrameworkDefaultSets) {
  // The shell tests call the same function but expect another product, so the two suites must be
  // built against different generated contexts.
  auto context = lumo_generated_context();
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->product_name, "FrameworkTest");
  // Stops the test here if a window is missing, because the next lines index the second one.
  ASSERT_EQ(context->windows.size(), 2u);
  EXPECT_EQ(context->windows[1].x, 10);
  EXPECT_FALSE(context->windows[1].visible);
  const auto& local = context->capability_tables.capabilities.at(0);
  for (const char* command : {"plugin:app|version", "plugin:event|listen", "plugin:event|emit_to",
                              "plugin:window|is_visible", "plugin:webview|get_all_webviews",
                              "plugin:window|show", "plugin:test-plugin|ping"}) {
    // `std::binary_search` finds entries reliably only in a sorted list, so `allowed` has to stay
    // sorted.
    EXPECT_TRUE(std::binary_search(local.allowed.begin(), local.allowed.end(), command)) << command;
  }
  // core:default is read-only: nothing that creates, moves or closes.
  for (const char* command :
       {"plugin:window|create", "plugin:window|close", "plugin:window|set_size",
        "plugin:webview|create_webview", "plugin:test-plugin|echo"}) {
    EXPECT_FALSE(std::binary_search(local.allowed.begin(), local.allowed.end(), command))
        << command;
  }
}

TEST(FixtureContext, BuildsFromSourcesWithDevelopmentPolicy) {
  ContextSources sources;
  sources.config = lumo::Json::parse(R"({
    "productName": "P", "version": "1", "identifier": "p.q",
    "app": {"security": {"csp": ["default-src 'self'", "connect-src 'self'"],
                         "devCsp": ["connect-src http://127.0.0.1:* ws://127.0.0.1:*"]}}})");
  auto plain = build_app_context(sources);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(csp_text(plain->csp), "default-src 'self'; connect-src 'self'");
  // The same sources are built twice with only this flag changed, so the difference in policy
  // comes from `devCsp` alone.
  sources.development = true;
  auto dev = build_app_context(sources);
  ASSERT_TRUE(dev) << dev.error();
  // Development sources are added to the directive of the same name: `connect-src 'self'` gains
  // two entries and no second `connect-src` appears.
  EXPECT_EQ(csp_text(dev->csp),
            "default-src 'self'; connect-src 'self' http://127.0.0.1:* ws://127.0.0.1:*");
  EXPECT_TRUE(dev->development);
}

struct BadConfigCase {
  std::string name;
  // JSON text, parsed by the test itself. It must be well formed so that the fault is found by
  // `build_app_context` and not by the parser.
  std::string config;
  std::string error_part;
};

class ConfigErrors : public testing::TestWithParam<BadConfigCase> {};

TEST_P(ConfigErrors, NameTheFault) {
  ContextSources sources;
  sources.config = lumo::Json::parse(GetParam().config);
  auto context = build_app_context(sources);
  ASSERT_FALSE(context);
  EXPECT_NE(context.error().find(GetParam().error_part), std::string::npos) << context.error();
}

// Each config is complete apart from its one fault, so no other check can fail first. A policy
// list takes one directive per entry, which is why the semicolon in `TwoDirectivesInOneLine` is
// refused. `UnlistedCapability` names a capability while the sources hold no capability files.
// `MisspeltWindowKey` shows that the check for unknown keys reaches into nested objects.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigErrors,
    testing::Values(BadConfigCase{"MissingVersion", R"({"productName":"P","identifier":"p"})",
                                  "missing field `version`"},
                    BadConfigCase{"UnknownTopKey",
                                  R"({"productName":"P","version":"1","identifier":"p","extra":1})",
                                  "unknown field `extra`"},
                    BadConfigCase{"IdentifierWithSlash",
                                  R"({"productName":"P","version":"1","identifier":"a/b"})",
                                  "cannot name a directory"},
                    BadConfigCase{"UnlistedCapability",
                                  R"({"productName":"P","version":"1","identifier":"p",
                          "app":{"security":{"capabilities":["nope"]}}})",
                                  "no capability file defines `nope`"},
                    BadConfigCase{"TwoDirectivesInOneLine",
                                  R"({"productName":"P","version":"1","identifier":"p",
                          "app":{"security":{"csp":["default-src 'self'; img-src data:"]}}})",
                                  "is not one directive"},
                    BadConfigCase{"DuplicateWindowLabel",
                                  R"({"productName":"P","version":"1","identifier":"p",
                          "app":{"windows":[{"label":"a"},{"label":"a"}]}})",
                                  "label `a` is used twice"},
                    BadConfigCase{"MisspeltWindowKey",
                                  R"({"productName":"P","version":"1","identifier":"p",
                          "app":{"windows":[{"label":"a","alwaysOnTopp":true}]}})",
                                  "unknown field `alwaysOnTopp`"},
                    BadConfigCase{"WrongSchemesType",
                                  R"({"productName":"P","version":"1","identifier":"p",
                          "plugins":{"deep-link":{"desktop":{"schemes":"lumo"}}}})",
                                  "field `schemes`"}),
    [](const testing::TestParamInfo<BadConfigCase>& info) { return info.param.name; });

}  // namespace
}  // namespace lumo::framework
