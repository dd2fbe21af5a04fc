#include "native/tray/tray_texts.h"

#include <fmt/format.h>

#include <algorithm>

#include "lumo/text.h"

namespace lumo::native::tray {

bool is_developer_environment(std::string_view name) {
  const std::string lowered = text::ascii_lower(text::trim_unicode(name));
  return lowered == "qa" || lowered == "dev" || lowered == "local";
}

std::string format_status_item_title(std::uint32_t count) {
  if (count == 0)
    return {};
  if (count >= 100)
    return "99+";
  return std::to_string(count);
}

std::string tray_tooltip(std::uint32_t count) {
  if (count == 0)
    return std::string(kTooltipBase);
  return fmt::format("{} ({})", kTooltipBase, count);
}

std::string unread_menu_text(std::uint32_t count) {
  return fmt::format("未讀消息：{}", count);
}

std::vector<TrayMenuEntry> tray_menu_entries(std::string_view build_environment) {
  using Kind = TrayMenuEntry::Kind;
  auto item = [](std::string_view id, std::string text, bool enabled = true) {
    return TrayMenuEntry{Kind::Item, std::string(id), std::move(text), enabled};
  };
  std::vector<TrayMenuEntry> entries = {
      item(kUnreadCountItem, unread_menu_text(0), false),
      TrayMenuEntry{Kind::Separator, {}, {}, true},
      item(kShowMainItem, "显示主窗口"),
      item(kHideToWidgetItem, "隐藏到浮窗"),
      item(kShowWidgetItem, "显示浮窗"),
      item(kHideWidgetItem, "隐藏浮窗"),
  };
  if (is_developer_environment(build_environment))
    entries.push_back(item(kOpenDevtoolsItem, "打开开发者工具"));
  entries.push_back(item(kQuitItem, "退出"));
  return entries;
}

}  // namespace lumo::native::tray
