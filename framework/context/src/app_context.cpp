// Building the application context from the configuration, capability and permission files.
#include <set>

#include "config_fields.h"
#include "lumo/framework/context.h"
#include "lumo/record/reader.h"

namespace lumo::framework {

using nlohmann::json;
using Strings = std::vector<std::string>;

namespace {

// Only an absent key gives the fallback. A key that is present with a value of the wrong type is
// an error, which names the section and the field, as in "app: field `windows`: ...".
template <class T>
Result<T> read_or(const json& object, std::string_view key, T fallback, std::string_view where) {
  const auto found = object.find(key);
  if (found == object.end())
    return fallback;
  auto value = record::read<T>(*found);
  if (!value)
    return fail(std::string(where) + ": field `" + std::string(key) + "`: " + value.error());
  return value;
}

// A section that may be absent; present, it must be an object of known keys.
Result<json> section(const json& parent, std::string_view key, std::string_view where,
                     std::initializer_list<std::string_view> known) {
  const auto found = parent.find(key);
  // An absent section becomes an empty object, so reads from it give their fallbacks and sections
  // nested in it can be looked up without a special case.
  if (found == parent.end())
    return json::object();
  if (auto checked = config::check_object(*found, where, known); !checked)
    return fail(checked.error());
  return *found;
}

// "default-src 'self'" lines, in order.
Result<Csp> read_csp(const json& security, std::string_view key) {
  auto lines = read_or<Strings>(security, key, {}, "app.security");
  if (!lines)
    return fail(lines.error());
  Csp csp;
  for (const auto& line : *lines) {
    auto parsed = parse_csp(line);
    // Requiring exactly one directive per line keeps the list in step with the configuration and
    // makes front() below valid.
    if (parsed.size() != 1)
      return fail("app.security." + std::string(key) + ": `" + line +
                  "` is not one directive with its sources");
    csp.push_back(std::move(parsed.front()));
  }
  return csp;
}

}  // namespace

// Works through the sources section by section and returns at the first error, so a partly filled
// context never reaches the caller. The order matters in places: the development sources are added
// to a policy that is already read, and capabilities are resolved only after the listed ones and
// the permission manifests are loaded.
Result<AppContext> build_app_context(const ContextSources& sources) {
  const json& config = sources.config;
  // This check comes first because RecordReader by itself ignores unknown keys and also accepts an
  // array. A new top-level section has to be added to this list, or configurations that use it are
  // refused.
  if (auto checked = config::check_object(
          config, "config",
          {"productName", "version", "identifier", "build", "app", "bundle", "plugins"});
      !checked)
    return fail(checked.error());

  AppContext context;
  context.development = sources.development;
  record::RecordReader top(
      config, "config",
      {"productName", "version", "identifier", "build", "app", "bundle", "plugins"});
  context.product_name = top.field<std::string>("productName");
  context.version = top.field<std::string>("version");
  context.identifier = top.field<std::string>("identifier");
  // The three names are required, and an error in any of them surfaces only here, so the
  // identifier must not be examined earlier.
  if (auto done = top.finish(); !done)
    return fail(config::in("config", done.error()));
  // The identifier has to work as a single directory name: "a/b", "..", ".hidden" and the empty
  // string are refused, while dots further in, as in "org.sample.app", are fine.
  if (context.identifier.empty() || context.identifier.find('/') != std::string::npos ||
      context.identifier.starts_with('.'))
    return fail("config: identifier `" + context.identifier + "` cannot name a directory");

  auto build = section(config, "build", "build", {"frontendDist", "devUrl"});
  if (!build)
    return fail(build.error());
  // An empty string stands for a setting that was not given, here and for devUrl.
  auto dist = read_or<std::string>(*build, "frontendDist", {}, "build");
  if (!dist)
    return fail(dist.error());
  context.frontend_dist = std::move(*dist);
  auto dev_url = read_or<std::string>(*build, "devUrl", {}, "build");
  if (!dev_url)
    return fail(dev_url.error());
  context.dev_server_url = std::move(*dev_url);

  auto app = section(config, "app", "app", {"windows", "security"});
  if (!app)
    return fail(app.error());
  auto windows = read_or<std::vector<json>>(*app, "windows", {}, "app");
  if (!windows)
    return fail(windows.error());
  std::set<std::string> labels;
  for (const auto& item : *windows) {
    auto window = window_config_from_json(item);
    if (!window)
      return fail("app.windows: " + window.error());
    // insert reports false when the label is already in the set, so the second window with the
    // same label stops the build of the context.
    if (!labels.insert(window->label).second)
      return fail("app.windows: label `" + window->label + "` is used twice");
    context.windows.push_back(std::move(*window));
  }

  auto security = section(*app, "security", "app.security", {"csp", "devCsp", "capabilities"});
  if (!security)
    return fail(security.error());
  auto csp = read_csp(*security, "csp");
  if (!csp)
    return fail(csp.error());
  context.csp = std::move(*csp);
  // The development policy is read in production too, so a malformed line there is an error in
  // either mode, even though the sources are added only below.
  auto dev_csp = read_csp(*security, "devCsp");
  if (!dev_csp)
    return fail(dev_csp.error());
  // Development sources extend the normal policy and do not replace it. Either flag is enough to
  // add them.
  if (sources.development || sources.dev_csp) {
    for (const auto& directive : *dev_csp)
      csp_add_sources(context.csp, directive.name, directive.sources);
  }

  // Capability files by identifier; the configuration lists which ones apply, in order, by
  // identifier or inline.
  std::vector<Capability> available;
  // Each file is parsed even if the configuration never lists it, so a broken file is an error,
  // but a file that is not listed grants nothing.
  for (const auto& file : sources.capability_files) {
    auto capability = capability_from_json(file);
    if (!capability)
      return fail(capability.error());
    available.push_back(std::move(*capability));
  }
  // Without this list no capability applies, whatever files exist.
  auto listed = read_or<std::vector<json>>(*security, "capabilities", {}, "app.security");
  if (!listed)
    return fail(listed.error());
  for (const auto& item : *listed) {
    if (item.is_string()) {
      const auto id = item.get<std::string>();
      // The search takes the first match, so if two files share an identifier the earlier one is
      // used.
      const auto found = std::find_if(available.begin(), available.end(),
                                      [&](const Capability& c) { return c.identifier == id; });
      if (found == available.end())
        return fail("app.security.capabilities: no capability file defines `" + id + "`");
      // Copied and not moved, because the same identifier may be listed again and must still be
      // found intact.
      context.capabilities.push_back(*found);
    } else {
      auto capability = capability_from_json(item);
      if (!capability)
        return fail("app.security.capabilities: " + capability.error());
      context.capabilities.push_back(std::move(*capability));
    }
  }

  for (const auto& file : sources.permission_files) {
    auto manifest = plugin_manifest_from_json(file);
    if (!manifest)
      return fail(manifest.error());
    context.permission_manifests.push_back(std::move(*manifest));
  }
  // Needs both lists complete: the capabilities that apply and the manifests that define
  // permissions. The resulting tables are what authorize consults for each call.
  auto tables = resolve_capabilities(context.capabilities, context.permission_manifests);
  if (!tables)
    return fail(tables.error());
  context.capability_tables = std::move(*tables);

  auto bundle = section(config, "bundle", "bundle", {"icon"});
  if (!bundle)
    return fail(bundle.error());
  auto icons = read_or<Strings>(*bundle, "icon", {}, "bundle");
  if (!icons)
    return fail(icons.error());
  context.icons = std::move(*icons);

  // Three nested sections lead to one list. If any level is absent, the empty object passes down
  // and the schemes end up empty.
  auto plugins = section(config, "plugins", "plugins", {"deep-link"});
  if (!plugins)
    return fail(plugins.error());
  auto deep_link = section(*plugins, "deep-link", "plugins.deep-link", {"desktop"});
  if (!deep_link)
    return fail(deep_link.error());
  auto desktop = section(*deep_link, "desktop", "plugins.deep-link.desktop", {"schemes"});
  if (!desktop)
    return fail(desktop.error());
  auto schemes = read_or<Strings>(*desktop, "schemes", {}, "plugins.deep-link.desktop");
  if (!schemes)
    return fail(schemes.error());
  context.deep_link_schemes = std::move(*schemes);
  return context;
}

}  // namespace lumo::framework
