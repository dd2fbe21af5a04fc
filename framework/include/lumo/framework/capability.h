// Capabilities and permissions: which framework and plugin commands ("plugin:<plugin>|<command>")
// a web view may call, decided from data compiled into the application context.
//
// A plugin manifest names its commands and its permissions (each allows and/or denies commands)
// and groups permissions into sets. A capability grants permissions or sets to web views by
// label glob and page kind. resolve_capabilities() turns both into plain command tables once;
// authorize() answers every call from them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>
#include "lumo/json.h"

#include "lumo/framework/app_handle.h"
#include "lumo/result.h"

namespace lumo::framework {

// One permission of a plugin. Command names are the plugin's own ("create", not the full name).
struct Permission {
  std::string identifier;  // local: "allow-create"
  std::string description;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  bool operator==(const Permission&) const = default;
};

// A named group of permissions. Entries are local ("allow-create") or qualified with their
// prefix ("core:window:default", "dialog:allow-open").
struct PermissionSet {
  std::string identifier;  // local: "default"
  std::string description;
  std::vector<std::string> permissions;
  bool operator==(const PermissionSet&) const = default;
};

// A plugin's permission manifest.
struct PluginManifest {
  // Command namespace: commands are called as "plugin:<plugin>|<command>". Empty for a manifest
  // that only holds sets (the "core" umbrella).
  std::string plugin;
  // Permission identifiers are "<prefix>:<local identifier>": "core:window", "pexo-bridge".
  std::string prefix;
  // Commands that get an "allow-<command>" and a "deny-<command>" permission each ('_' written
  // as '-'). A manifest that spells out its permissions lists none here.
  std::vector<std::string> commands;
  std::vector<Permission> permissions;
  std::vector<PermissionSet> sets;
  bool operator==(const PluginManifest&) const = default;
};

// Grants permissions to web views whose label matches one of `windows` (globs with '*' and '?')
// while they show a page that fits: one of the application's own pages when `local` is set, or a
// remote page whose URL matches one of `remote_urls` ("https://*", "http://localhost:*").
struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  bool local = true;
  std::vector<std::string> remote_urls;
  std::vector<std::string> permissions;  // qualified permission or set identifiers
  bool operator==(const Capability&) const = default;
};

// A capability with its permissions resolved to full command names, sorted.
struct ResolvedCapability {
  std::string identifier;
  std::vector<std::string> windows;
  bool local = true;
  std::vector<std::string> remote_urls;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
  bool operator==(const ResolvedCapability&) const = default;
};

struct CapabilityTables {
  std::vector<ResolvedCapability> capabilities;  // in configuration order
  // Full command name to the permission identifiers that allow it, for refusal messages.
  std::map<std::string, std::vector<std::string>, std::less<>> allowed_by;
  bool operator==(const CapabilityTables&) const = default;
};

// Full command name of a plugin command: "plugin:window|create".
std::string plugin_command_name(std::string_view plugin, std::string_view command);

// Checks the manifests (unique prefixes and identifiers, references that exist, no cycles) and
// resolves every capability. Errors name the capability or set and the identifier at fault.
Result<CapabilityTables> resolve_capabilities(const std::vector<Capability>& capabilities,
                                              const std::vector<PluginManifest>& manifests);

// The permission identifiers of all manifests, expanded: identifier to (allowed, denied) full
// command names. Sets are included.
struct ExpandedPermission {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};
Result<std::map<std::string, ExpandedPermission>> expand_permissions(
    const std::vector<PluginManifest>& manifests);

// Decides one call of a "plugin:" command. Allowed only when a capability matching the calling
// web view (its label; a window's own web view carries the window's label) and its page allows
// the command and no matching capability denies it. The error says what was missing. The
// Caller form also refuses every call that did not come from the web view's top document.
Result<void> authorize(const CapabilityTables& tables, std::string_view command,
                       std::string_view window_label, std::string_view webview_label,
                       std::string_view url, bool is_local_page);
Result<void> authorize(const CapabilityTables& tables, std::string_view command,
                       const Caller& caller);

// Label glob: '*' any run of characters, '?' one character, everything else literal.
bool label_matches(std::string_view glob, std::string_view label);
// Remote URL pattern "scheme://host[:port][/path]": host may hold '*' ("*", "*.example.com"),
// port may be '*' (a pattern without a port takes any port), a path glob is optional.
bool url_matches(std::string_view pattern, std::string_view url);

void to_json(lumo::Json& out, const Permission& value);
void to_json(lumo::Json& out, const PermissionSet& value);
void to_json(lumo::Json& out, const PluginManifest& value);
void to_json(lumo::Json& out, const Capability& value);
Result<Permission> permission_from_json(const lumo::Json& value);
Result<PermissionSet> permission_set_from_json(const lumo::Json& value);
Result<PluginManifest> plugin_manifest_from_json(const lumo::Json& value);
Result<Capability> capability_from_json(const lumo::Json& value);

}  // namespace lumo::framework
