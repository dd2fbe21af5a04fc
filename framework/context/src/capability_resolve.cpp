// Resolving permission manifests and capabilities into command tables.
#include <algorithm>
#include <functional>
#include <set>

#include "lumo/framework/capability.h"
#include "url_pattern.h"

namespace lumo::framework {
namespace {

// Used for permission identifiers only: "read_file" gives "read-file", while the command itself
// keeps its underscores.
std::string kebab(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Joins with the ':' that qualify_reference looks for: "fs" and "allow-read" give "fs:allow-read".
std::string qualify(std::string_view prefix, std::string_view local) {
  return std::string(prefix) + ":" + std::string(local);
}

// A reference inside a set: qualified when it holds a ':', else local to the set's manifest.
std::string qualify_reference(std::string_view prefix, const std::string& reference) {
  return reference.find(':') == std::string::npos ? qualify(prefix, reference) : reference;
}

// One entry of the flat table built by collect. is_set tells which of the two other fields is
// filled.
struct Node {
  bool is_set = false;
  // Holds full command names as made by plugin_command_name, not the short ones of the manifest.
  ExpandedPermission direct;            // for a permission
  std::vector<std::string> references;  // for a set, qualified
};

// std::unique drops only neighbouring equals, so the sort has to come first. It also makes the
// result independent of the order in which the parts were joined.
void sort_unique(std::vector<std::string>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Flattens all manifests into one table keyed by qualified identifier. References of sets are
// qualified but not looked up, so a set may name a permission of a manifest that comes later in
// the list.
Result<std::map<std::string, Node>> collect(const std::vector<PluginManifest>& manifests) {
  std::map<std::string, Node> nodes;
  std::set<std::string> prefixes;
  for (const auto& manifest : manifests) {
    if (manifest.prefix.empty())
      return fail(std::string("permission manifest without a prefix"));
    // The prefix is the namespace of the identifiers, so two manifests may not share one even if
    // their permissions differ.
    if (!prefixes.insert(manifest.prefix).second)
      return fail("permission manifest `" + manifest.prefix + "` is defined twice");
    // Every identifier, generated or written by hand, enters the table through here. A ':' inside
    // a local name is refused because it would make the name look already qualified to
    // qualify_reference.
    auto add = [&](const std::string& local, Node node) -> Result<void> {
      if (local.empty() || local.find(':') != std::string::npos)
        return fail("manifest `" + manifest.prefix + "`: invalid identifier `" + local + "`");
      const auto id = qualify(manifest.prefix, local);
      // emplace keeps an existing entry and reports false. That catches clashes with generated
      // names too: command "read_file" makes "allow-read-file", so a permission declared under
      // that name is a duplicate.
      if (!nodes.emplace(id, std::move(node)).second)
        return fail("permission `" + id + "` is defined twice");
      return {};
    };
    // Turns short command names into full ones. The plugin name is demanded only when there is a
    // command to name, so a manifest that only groups permissions into sets can do without it.
    auto full = [&](const std::vector<std::string>& commands) -> Result<std::vector<std::string>> {
      std::vector<std::string> out;
      for (const auto& command : commands) {
        if (manifest.plugin.empty())
          return fail("manifest `" + manifest.prefix + "` names command `" + command +
                      "` but no plugin");
        out.push_back(plugin_command_name(manifest.plugin, command));
      }
      return out;
    };
    // Each command yields two permissions. With prefix and plugin "fs", "read_file" gives
    // "fs:allow-read-file" and "fs:deny-read-file", both naming "plugin:fs|read_file".
    for (const auto& command : manifest.commands) {
      auto names = full({command});
      if (!names)
        return fail(names.error());
      Node allow;
      allow.direct.allowed = *names;
      if (auto added = add("allow-" + kebab(command), std::move(allow)); !added)
        return fail(added.error());
      Node deny;
      deny.direct.denied = *names;
      if (auto added = add("deny-" + kebab(command), std::move(deny)); !added)
        return fail(added.error());
    }
    for (const auto& permission : manifest.permissions) {
      Node node;
      auto allowed = full(permission.allow);
      if (!allowed)
        return fail(allowed.error());
      auto denied = full(permission.deny);
      if (!denied)
        return fail(denied.error());
      node.direct = {std::move(*allowed), std::move(*denied)};
      if (auto added = add(permission.identifier, std::move(node)); !added)
        return fail(added.error());
    }
    for (const auto& set : manifest.sets) {
      Node node;
      node.is_set = true;
      for (const auto& reference : set.permissions)
        node.references.push_back(qualify_reference(manifest.prefix, reference));
      if (auto added = add(set.identifier, std::move(node)); !added)
        return fail(added.error());
    }
  }
  return nodes;
}

}  // namespace

// Builds the full command name: "fs" and "read_file" give "plugin:fs|read_file".
std::string plugin_command_name(std::string_view plugin, std::string_view command) {
  std::string out = "plugin:";
  out += plugin;
  out += '|';
  out += command;
  return out;
}

// Replaces each set by the commands of everything it includes, depth first. Finished results are
// kept in done and reused, and the first error ends the whole expansion.
Result<std::map<std::string, ExpandedPermission>> expand_permissions(
    const std::vector<PluginManifest>& manifests) {
  auto nodes = collect(manifests);
  if (!nodes)
    return fail(nodes.error());
  std::map<std::string, ExpandedPermission> done;
  // Sets that are open on the current path of the recursion, not all sets visited.
  std::set<std::string> in_progress;
  // A std::function is used because the lambda has to call itself by name. Success means that done
  // holds an entry for the id.
  std::function<Result<void>(const std::string&)> expand =
      [&](const std::string& id) -> Result<void> {
    // Comes before the cycle check, so a set reached by two different routes is simply reused.
    if (done.contains(id))
      return {};
    const auto found = nodes->find(id);
    if (found == nodes->end())
      return fail("unknown permission `" + id + "`");
    if (!found->second.is_set) {
      done.emplace(id, found->second.direct);
      return {};
    }
    // Meeting a set that is still open means a cycle. If p:a includes p:b and p:b includes p:a,
    // the second visit to p:a fails, and each level on the way out adds its own name to the
    // message.
    if (!in_progress.insert(id).second)
      return fail("permission set `" + id + "` includes itself");
    ExpandedPermission out;
    for (const auto& reference : found->second.references) {
      if (auto inner = expand(reference); !inner)
        return fail("permission set `" + id + "`: " + inner.error());
      // at() finds the entry because expand has just succeeded for this reference.
      const auto& part = done.at(reference);
      out.allowed.insert(out.allowed.end(), part.allowed.begin(), part.allowed.end());
      out.denied.insert(out.denied.end(), part.denied.begin(), part.denied.end());
    }
    sort_unique(out.allowed);
    sort_unique(out.denied);
    // Closes the set so that later sets may include it. The error paths skip this, which is
    // harmless because they end the whole call.
    in_progress.erase(id);
    done.emplace(id, std::move(out));
    return {};
  };
  // Goes over all entries and not just those a capability uses, so a dangling reference or a cycle
  // is reported even in an unused set.
  for (const auto& [id, node] : *nodes) {
    if (auto expanded = expand(id); !expanded)
      return fail(expanded.error());
  }
  return done;
}

// Builds two results: an index from command to the permissions that allow it, and the capabilities
// with their permissions expanded. The manifests are collected here as well because the expanded
// map no longer tells sets from single permissions.
Result<CapabilityTables> resolve_capabilities(const std::vector<Capability>& capabilities,
                                              const std::vector<PluginManifest>& manifests) {
  auto nodes = collect(manifests);
  if (!nodes)
    return fail(nodes.error());
  auto expanded = expand_permissions(manifests);
  if (!expanded)
    return fail(expanded.error());

  CapabilityTables tables;
  // Sets are skipped, so the index names only permissions that list the command themselves. The
  // map is walked in key order, which leaves the ids of a command sorted.
  for (const auto& [id, node] : *nodes) {
    if (node.is_set)
      continue;
    for (const auto& command : node.direct.allowed)
      tables.allowed_by[command].push_back(id);
  }
  std::set<std::string> seen;
  for (const auto& capability : capabilities) {
    const std::string where = "capability `" + capability.identifier + "`: ";
    if (capability.identifier.empty())
      return fail(std::string("capability without an identifier"));
    if (!seen.insert(capability.identifier).second)
      return fail("capability `" + capability.identifier + "` is defined twice");
    // Parsed only to refuse a malformed pattern early; the text itself is stored. At match time
    // such a pattern would just match nothing.
    for (const auto& pattern : capability.remote_urls) {
      if (!parse_url_pattern(pattern))
        return fail(where + "invalid remote URL pattern `" + pattern + "`");
    }
    ResolvedCapability resolved{capability.identifier,
                                capability.windows,
                                capability.local,
                                capability.remote_urls,
                                {},
                                {}};
    for (const auto& id : capability.permissions) {
      const auto found = expanded->find(id);
      if (found == expanded->end())
        return fail(where + "unknown permission `" + id + "`");
      const auto& part = found->second;
      resolved.allowed.insert(resolved.allowed.end(), part.allowed.begin(), part.allowed.end());
      resolved.denied.insert(resolved.denied.end(), part.denied.begin(), part.denied.end());
    }
    // Lists are joined across permissions and then cleaned of repeats. A command that is both
    // allowed and denied stays in both lists.
    sort_unique(resolved.allowed);
    sort_unique(resolved.denied);
    tables.capabilities.push_back(std::move(resolved));
  }
  return tables;
}

}  // namespace lumo::framework
