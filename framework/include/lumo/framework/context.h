// The application context: everything the configuration decides, compiled into the executable
// by the context generator and built once at start-up.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include "lumo/json.h"

#include "lumo/framework/assets.h"
#include "lumo/framework/capability.h"
#include "lumo/result.h"

namespace lumo::framework {

// A window the framework creates when the event loop is ready (when `create` is set). Sizes and
// positions are logical pixels. Config keys are the camelCase names of the fields.
struct WindowConfig {
  std::string label;
  std::string url = "index.html";  // an asset path, or an http(s) URL
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;  // both or neither; unset: placed by the window manager
  std::optional<double> y;
  bool center = false;
  bool create = true;
  bool visible = true;
  bool focus = true;  // focused when shown at creation
  bool focusable = true;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool accept_first_mouse = false;
  std::optional<bool> devtools;  // unset: the framework's default (development builds only)
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool drag_drop = true;  // file drag-and-drop into the page
  bool link_previews = true;
  bool incognito = false;
  bool zoom_hotkeys = false;
  bool autoplay = false;  // media may play with sound before any user gesture
  bool operator==(const WindowConfig&) const = default;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain; names the per-application directories
  std::vector<WindowConfig> windows;
  Csp csp;                               // base policy of every page; page_csp() adds the hashes
  std::vector<Capability> capabilities;  // as configured, in order
  CapabilityTables capability_tables;
  std::vector<PluginManifest> permission_manifests;
  std::vector<std::string> deep_link_schemes;
  std::string dev_server_url;
  bool development = false;        // built for development: dev CSP sources, dev server allowed
  std::string frontend_dist;       // build output folder, relative to the config file
  std::vector<std::string> icons;  // bundle icons, relative to the config file
  AssetTable assets;
};

// What the generator compiles in: the configuration file, the capability files and the
// permission manifests, as parsed JSON.
struct ContextSources {
  lumo::Json config;
  std::vector<lumo::Json> capability_files;
  std::vector<lumo::Json> permission_files;
  bool development = false;
  // The development sources of the content security policy without a development build (a
  // build aimed at a loopback test server).
  bool dev_csp = false;
};

// Reads and checks the configuration and resolves the capabilities. The asset table is left
// empty; the generated code fills it. Unknown keys are errors, except those beginning with "$"
// (comments).
Result<AppContext> build_app_context(const ContextSources& sources);

void to_json(lumo::Json& out, const WindowConfig& value);
Result<WindowConfig> window_config_from_json(const lumo::Json& value);

}  // namespace lumo::framework

// Defined by the library that lumo_generate_context() produces. Start-up calls it once, on a
// thread with an 8 MiB stack.
lumo::Result<lumo::framework::AppContext> lumo_generated_context();
