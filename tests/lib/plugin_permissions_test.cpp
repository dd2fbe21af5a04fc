// The permission files and the plugins' command tables say the same: every command a permission
// names is one its plugin runs, and every command a plugin runs has its permissions.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "lib/app_lib.h"
#include "lib/context_thread.h"
#include "lumo/framework/app.h"
#include "lumo/framework/context.h"

namespace lumo::app_lib {
namespace {

using Names = std::set<std::string>;

// The commands each plugin's manifest names, by plugin.
std::map<std::string, Names> manifest_commands(const framework::AppContext& context) {
  std::map<std::string, Names> declared;
  for (const auto& manifest : context.permission_manifests) {
    if (manifest.plugin.empty())
      continue;
    Names& names = declared[manifest.plugin];
    names.insert(manifest.commands.begin(), manifest.commands.end());
    for (const auto& permission : manifest.permissions) {
      names.insert(permission.allow.begin(), permission.allow.end());
      names.insert(permission.deny.begin(), permission.deny.end());
    }
  }
  return declared;
}

TEST(PluginPermissionsTest, ManifestsNameExactlyTheCommandsOfTheRegisteredPlugins) {
  framework::App app;
  add_plugins(app);
  const auto tables = app.plugin_commands();
  const auto declared = manifest_commands(build_context_on_large_stack(lumo_generated_context));

  for (const auto& [plugin, commands] : tables) {
    const Names runs(commands.begin(), commands.end());
    const auto found = declared.find(plugin);
    EXPECT_EQ(found == declared.end() ? Names{} : found->second, runs) << "plugin " << plugin;
  }
  for (const auto& [plugin, names] : declared)
    EXPECT_TRUE(tables.contains(plugin)) << "permissions of an unregistered plugin " << plugin;
  // The application's own plugin and the framework's built-ins are both held to their files.
  for (const char* plugin : {"pexo-bridge", "window", "webview", "event", "app", "dialog"})
    EXPECT_FALSE(tables.at(plugin).empty()) << plugin;
}

}  // namespace
}  // namespace lumo::app_lib
