// The user's "widget manually hidden" preference, kept in "widget-state.json" in the config
// directory as {"manuallyHidden": true|false}. Read afresh every time; written only on change.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "native/window/window_port.h"

namespace lumo::native::window {

inline constexpr std::string_view kWidgetStateFileName = "widget-state.json";

// What an operation asks of the preference.
enum class WidgetManualPreference { Keep, Hidden, Visible };

// True only for a JSON object whose "manuallyHidden" is the boolean true; anything else
// (no file, unreadable, invalid JSON, no object, no member, no boolean) reads as false.
[[nodiscard]] bool parse_widget_manually_hidden(std::string_view text);
[[nodiscard]] bool read_widget_manually_hidden(const std::filesystem::path& path);

// The whole file content for a value: compact, no trailing newline.
[[nodiscard]] std::string serialize_widget_state(bool manually_hidden);
// Replaces the file through a temporary file in the same directory and a rename, creating the
// directory and its ancestors first; fails with the system's text.
Result<void> write_widget_state(const std::filesystem::path& path, bool manually_hidden);

Result<std::filesystem::path> widget_state_path(AppPort& app);
[[nodiscard]] bool is_widget_manually_hidden(AppPort& app);
// The preference after the call; the file is written only when the value changes.
Result<bool> apply_widget_manual_preference(AppPort& app, WidgetManualPreference change);

}  // namespace lumo::native::window
