// JSON form of permission manifests and capabilities.
#include <lumo/record/reader.h>

#include "config_fields.h"
#include "lumo/framework/capability.h"

namespace lumo::framework {

using json = lumo::Json;
using record::RecordReader;
using Strings = std::vector<std::string>;

// Writes the object that permission_from_json reads back. An empty description is left out, and
// reading a missing one yields the same empty string.
void to_json(json& out, const Permission& value) {
  out = json::object();
  out["identifier"] = value.identifier;
  if (!value.description.empty())
    out["description"] = value.description;
  // Both lists are written even when empty, so a permission without commands still carries "allow"
  // and "deny". The names sit one level down, under "commands", and the reader needs a second pass
  // for them.
  out["commands"] = {{"allow", value.allow}, {"deny", value.deny}};
}

void to_json(json& out, const PermissionSet& value) {
  out = json::object();
  out["identifier"] = value.identifier;
  if (!value.description.empty())
    out["description"] = value.description;
  // Written even when empty, because permission_set_from_json reads this key without a fallback.
  out["permissions"] = value.permissions;
}

// Optional parts are skipped when empty and come back empty on reading. The prefix is written in
// any case, since the reader has no fallback for it.
void to_json(json& out, const PluginManifest& value) {
  out = json::object();
  if (!value.plugin.empty())
    out["plugin"] = value.plugin;
  out["prefix"] = value.prefix;
  if (!value.commands.empty())
    out["commands"] = value.commands;
  if (!value.permissions.empty())
    out["permissions"] = value.permissions;
  if (!value.sets.empty())
    out["sets"] = value.sets;
}

// Keeps "identifier", "windows" and "permissions" in the output even when they are empty, since
// capability_from_json reads them without a fallback.
void to_json(json& out, const Capability& value) {
  out = json::object();
  out["identifier"] = value.identifier;
  if (!value.description.empty())
    out["description"] = value.description;
  out["windows"] = value.windows;
  // Written for true as well as false, so the output does not lean on the reader's default of
  // true.
  out["local"] = value.local;
  // The "remote" object exists only to hold "urls". With no URLs it is dropped, and the reader
  // turns its absence back into an empty list.
  if (!value.remote_urls.empty())
    out["remote"] = {{"urls", value.remote_urls}};
  out["permissions"] = value.permissions;
}

// Works in two passes: the outer object first, then the nested "commands" object with its own key
// check. The first problem found ends the reading.
Result<Permission> permission_from_json(const json& value) {
  if (auto known =
          config::check_object(value, "permission", {"identifier", "description", "commands"});
      !known)
    return fail(known.error());
  RecordReader r(value, "Permission", {"identifier", "description", "commands"});
  Permission out;
  out.identifier = r.field<std::string>("identifier");
  out.description = r.field_or<std::string>("description", {});
  // The raw JSON is taken here and not yet interpreted. The default is an empty object, so a
  // permission without "commands" passes the checks below and ends with two empty lists.
  const json commands = r.field_or<json>("commands", json::object());
  if (auto done = r.finish(); !done)
    return fail(config::in("permission", done.error()));
  // Built only after finish() has succeeded, so the identifier is known to have been read. Errors
  // below then name the permission, as in "permission `read` commands: ...".
  const std::string what = "permission `" + out.identifier + "` commands";
  if (auto known = config::check_object(commands, what, {"allow", "deny"}); !known)
    return fail(known.error());
  RecordReader c(commands, "Commands", {"allow", "deny"});
  out.allow = c.field_or<Strings>("allow", {});
  out.deny = c.field_or<Strings>("deny", {});
  if (auto done = c.finish(); !done)
    return fail(config::in(what, done.error()));
  return out;
}

// References are kept as written. Whether they name a known permission is decided later, in
// expand_permissions.
Result<PermissionSet> permission_set_from_json(const json& value) {
  if (auto known = config::check_object(value, "permission set",
                                        {"identifier", "description", "permissions"});
      !known)
    return fail(known.error());
  RecordReader r(value, "PermissionSet", {"identifier", "description", "permissions"});
  PermissionSet out;
  out.identifier = r.field<std::string>("identifier");
  out.description = r.field_or<std::string>("description", {});
  out.permissions = r.field<Strings>("permissions");
  if (auto done = r.finish(); !done)
    return fail(config::in("permission set", done.error()));
  return out;
}

// The nested permissions and sets are first read as raw JSON and then passed one by one to their
// own readers, so that their key checks run and an error can be tied to the manifest.
Result<PluginManifest> plugin_manifest_from_json(const json& value) {
  if (auto known = config::check_object(value, "permission manifest",
                                        {"plugin", "prefix", "commands", "permissions", "sets"});
      !known)
    return fail(known.error());
  RecordReader r(value, "PluginManifest", {"plugin", "prefix", "commands", "permissions", "sets"});
  PluginManifest out;
  out.plugin = r.field_or<std::string>("plugin", {});
  out.prefix = r.field<std::string>("prefix");
  out.commands = r.field_or<Strings>("commands", {});
  const auto permissions = r.field_or<std::vector<json>>("permissions", {});
  const auto sets = r.field_or<std::vector<json>>("sets", {});
  if (auto done = r.finish(); !done)
    return fail(config::in("permission manifest", done.error()));
  // Needs the prefix, and so comes after finish(). A nested error reads "manifest `fs`:
  // permission: ...".
  const std::string where = "manifest `" + out.prefix + "`: ";
  for (const auto& item : permissions) {
    auto permission = permission_from_json(item);
    if (!permission)
      return fail(where + permission.error());
    out.permissions.push_back(std::move(*permission));
  }
  for (const auto& item : sets) {
    auto set = permission_set_from_json(item);
    if (!set)
      return fail(where + set.error());
    out.sets.push_back(std::move(*set));
  }
  // Array order is kept for both permissions and sets. Duplicates are not looked for here; collect
  // refuses them when it builds the identifiers.
  return out;
}

// Checks form only. Empty or repeated identifiers, malformed URL patterns and unknown permissions
// all pass here and are refused by resolve_capabilities.
Result<Capability> capability_from_json(const json& value) {
  if (auto known = config::check_object(
          value, "capability",
          {"identifier", "description", "windows", "local", "remote", "permissions"});
      !known)
    return fail(known.error());
  RecordReader r(value, "Capability",
                 {"identifier", "description", "windows", "local", "remote", "permissions"});
  Capability out;
  out.identifier = r.field<std::string>("identifier");
  out.description = r.field_or<std::string>("description", {});
  out.windows = r.field<Strings>("windows");
  // A capability applies to local pages unless it says otherwise.
  out.local = r.field_or<bool>("local", true);
  // An absent "remote" becomes an empty object, so the code below needs no special case and leaves
  // remote_urls empty.
  const json remote = r.field_or<json>("remote", json::object());
  out.permissions = r.field<Strings>("permissions");
  if (auto done = r.finish(); !done)
    return fail(config::in("capability", done.error()));
  const std::string what = "capability `" + out.identifier + "` remote";
  if (auto known = config::check_object(remote, what, {"urls"}); !known)
    return fail(known.error());
  RecordReader u(remote, "Remote", {"urls"});
  out.remote_urls = u.field_or<Strings>("urls", {});
  if (auto done = u.finish(); !done)
    return fail(config::in(what, done.error()));
  return out;
}

}  // namespace lumo::framework
