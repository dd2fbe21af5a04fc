// The mini-app bridge plugin "pexo-bridge": mini-app child web views ("pexo-child-<id>") send
// requests ("plugin:pexo-bridge|request"), the main window receives them as the event
// "pexo-bridge-request" and answers through "plugin:pexo-bridge|respond". Its init script is the
// adapter that gives mini-app pages their `LumoAPI`.
#pragma once

#include <memory>
#include <string_view>

#include "lumo/framework/plugin.h"

namespace lumo::pexo_bridge {

inline constexpr std::string_view kPluginName = "pexo-bridge";
inline constexpr std::string_view kRequestEvent = "pexo-bridge-request";
// The bundled mini-app pages (the SDK and the demo page, under this path of the asset table)
// are served on an origin of their own, "lumo-pexo://localhost": in a child web view they reach
// the host through the bridge, which the capability "pexo-bridge" grants that origin, and never
// count as the application's own page.
inline constexpr std::string_view kBundledPagesScheme = "lumo-pexo";
inline constexpr std::string_view kBundledPagesPath = "/pexo/";

std::unique_ptr<framework::Plugin> init();

// The adapter script injected into every frame (generated from scripts/pexoLegacyBridgeAdapter.ts).
std::string_view adapter_script();

}  // namespace lumo::pexo_bridge
