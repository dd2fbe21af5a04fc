// Names of downloaded update packages.
#pragma once

#include <string>
#include <string_view>

namespace lumo::desktop_update {

// Every character other than ASCII letters, digits, "-", "." and "_" becomes "_"; then leading
// and trailing dots, then leading and trailing underscores are removed; "LumoDesktop-installer"
// when nothing is left.
[[nodiscard]] std::string sanitize_file_name(std::string_view text);

// The package's name: the URL's last path segment (before any query or fragment), decoded and
// sanitised, when it has a dot; else "LumoDesktop-{version}.deb".
[[nodiscard]] std::string update_file_name(std::string_view url, std::string_view version);

// The name ends with ".deb" in any letter case.
[[nodiscard]] bool is_deb_name(std::string_view name);

}  // namespace lumo::desktop_update
