// The launcher badge on Linux docks: the Unity LauncherEntry "Update" signal on the session bus.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "lumo/result.h"

namespace lumo::native::window {

inline constexpr std::string_view kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";
inline constexpr std::string_view kLauncherEntryPath = "/com/lumo/desktop/LauncherEntry";
inline constexpr std::string_view kLauncherAppUri = "application://lumo-desktop.desktop";

// Update(app_uri, {"count": int64, "count-visible": boolean}); none hides the count.
Result<void> emit_launcher_entry_update(GDBusConnection* connection,
                                        std::optional<std::uint32_t> count);
Result<void> emit_launcher_entry_update_on_session_bus(std::optional<std::uint32_t> count);

}  // namespace lumo::native::window
