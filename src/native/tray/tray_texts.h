// The tray's texts, its menu and the build setting that adds the developer item.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::native::tray {

inline constexpr std::string_view kLogTarget = "app_lib::native::tray";

// The identifier the tray is created and looked up under.
inline constexpr std::string_view kTrayId = "tray";
inline constexpr std::string_view kTooltipBase = "LumoClient个人版";

// Menu item ids.
inline constexpr std::string_view kUnreadCountItem = "tray_unread_count";
inline constexpr std::string_view kShowMainItem = "tray_show_main";
inline constexpr std::string_view kHideToWidgetItem = "tray_hide_to_widget";
inline constexpr std::string_view kShowWidgetItem = "tray_show_widget";
inline constexpr std::string_view kHideWidgetItem = "tray_hide_widget";
inline constexpr std::string_view kOpenDevtoolsItem = "tray_open_devtools";
inline constexpr std::string_view kQuitItem = "tray_quit";

// The build environment's name, fixed when the program is built: builds with developer tools
// are "dev", every other build (the shipped one among them) is "prod".
#if defined(LUMO_DEVTOOLS) && LUMO_DEVTOOLS
inline constexpr std::string_view kBuildEnvironment = "dev";
#else
inline constexpr std::string_view kBuildEnvironment = "prod";
#endif

// "qa", "dev" or "local", with surrounding white space removed and ASCII letters lowered.
[[nodiscard]] bool is_developer_environment(std::string_view name);

// "" at 0, the count from 1 to 99, "99+" from 100.
[[nodiscard]] std::string format_status_item_title(std::uint32_t count);
// "LumoClient个人版" at 0, else "LumoClient个人版 (<count>)".
[[nodiscard]] std::string tray_tooltip(std::uint32_t count);
// "未讀消息：<count>".
[[nodiscard]] std::string unread_menu_text(std::uint32_t count);

// One row of the tray menu.
struct TrayMenuEntry {
  enum class Kind { Item, Separator };
  Kind kind = Kind::Item;
  std::string id;
  std::string text;
  bool enabled = true;

  bool operator==(const TrayMenuEntry&) const = default;
};

// The menu in display order: the unread line (disabled), one separator, the four window items,
// the developer item when `build_environment` selects it, "退出". No accelerators.
[[nodiscard]] std::vector<TrayMenuEntry> tray_menu_entries(std::string_view build_environment);

}  // namespace lumo::native::tray
