// The tray's texts for a count, the build environment's developer match and the menu rows.
#include <gtest/gtest.h>

#include "native/tray/tray_texts.h"

namespace lumo::native::tray {
namespace {

TEST(TrayTexts, ForACount) {
  struct Case {
    std::uint32_t count;
    const char* title;
    const char* tooltip;
    const char* menu;
  };
  for (const Case& c : {
           Case{0, "", "LumoClient个人版", "未讀消息：0"},
           Case{1, "1", "LumoClient个人版 (1)", "未讀消息：1"},
           Case{7, "7", "LumoClient个人版 (7)", "未讀消息：7"},
           Case{99, "99", "LumoClient个人版 (99)", "未讀消息：99"},
           Case{100, "99+", "LumoClient个人版 (100)", "未讀消息：100"},
           Case{4294967295u, "99+", "LumoClient个人版 (4294967295)", "未讀消息：4294967295"},
       }) {
    EXPECT_EQ(format_status_item_title(c.count), c.title) << c.count;
    EXPECT_EQ(tray_tooltip(c.count), c.tooltip) << c.count;
    EXPECT_EQ(unread_menu_text(c.count), c.menu) << c.count;
  }
}

TEST(TrayTexts, DeveloperEnvironments) {
  for (const char* yes : {"qa", "dev", "local", " DEV ", "Local", "\tQa\n", "\u3000dev"})
    EXPECT_TRUE(is_developer_environment(yes)) << '"' << yes << '"';
  for (const char* no : {"prod", "staging", "", " ", "develop", "d ev", "qa1"})
    EXPECT_FALSE(is_developer_environment(no)) << '"' << no << '"';
}

std::vector<std::string> shown(const std::vector<TrayMenuEntry>& entries) {
  std::vector<std::string> rows;
  for (const TrayMenuEntry& entry : entries) {
    if (entry.kind == TrayMenuEntry::Kind::Separator) {
      rows.push_back("---");
    } else {
      rows.push_back(entry.id + " " + entry.text + (entry.enabled ? "" : " (disabled)"));
    }
  }
  return rows;
}

TEST(TrayTexts, MenuWithoutAndWithTheDeveloperItem) {
  const std::vector<std::string> shipped = {"tray_unread_count 未讀消息：0 (disabled)",
                                            "---",
                                            "tray_show_main 显示主窗口",
                                            "tray_hide_to_widget 隐藏到浮窗",
                                            "tray_show_widget 显示浮窗",
                                            "tray_hide_widget 隐藏浮窗",
                                            "tray_quit 退出"};
  EXPECT_EQ(shown(tray_menu_entries("prod")), shipped);
  EXPECT_EQ(shown(tray_menu_entries("staging")), shipped);

  std::vector<std::string> developer = shipped;
  developer.insert(developer.end() - 1, "tray_open_devtools 打开开发者工具");
  EXPECT_EQ(shown(tray_menu_entries(" DEV ")), developer);
}

}  // namespace
}  // namespace lumo::native::tray
