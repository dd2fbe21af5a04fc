// The application's own pages: the custom scheme "app" answered from the asset table, secure
// and CORS-enabled, with the content security policy on every HTML response. Guest assets
// (App::guest_assets) are answered the same way on a scheme of their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_core.h"

namespace lumo::framework::gtk {

inline constexpr std::string_view kAssetScheme = "app";
inline constexpr std::string_view kAssetOrigin = "app://localhost";

// The asset path a guest request may be answered from: the URI must be
// "<scheme>://localhost/..." (scheme and host in any case) and its path begin with `prefix`.
// The path is the URI's as WebKit reports it (already normalised, without query or fragment).
std::optional<std::string> guest_asset_path(std::string_view scheme, std::string_view prefix,
                                            std::string_view uri, std::string_view path);

// Whether the URL is of the guest assets' scheme (any case), when the application has one.
bool is_guest_url(const AppCore& core, std::string_view url);

void register_asset_scheme(AppCore& core);

}  // namespace lumo::framework::gtk
