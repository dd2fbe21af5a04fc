// The application's own pages: the custom scheme "app" answered from the asset table, secure
// and CORS-enabled, with the content security policy on every HTML response.
#pragma once

#include <string_view>

#include "app_core.h"

namespace lumo::framework::gtk {

inline constexpr std::string_view kAssetScheme = "app";
inline constexpr std::string_view kAssetOrigin = "app://localhost";

void register_asset_scheme(AppCore& core);

}  // namespace lumo::framework::gtk
