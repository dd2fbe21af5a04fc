// The link handler's desktop entry: the shipped template with Exec starting the running
// executable with the link (quoted by the Desktop Entry rules, whatever the path holds) and the
// configured schemes; everything else as shipped.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/desktop_entry/link_handler.h"

namespace lumo::platform::desktop_entry {
namespace {

constexpr char kTemplate[] =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=LumoDesktop\n"
    "Exec=LumoDesktop %u\n"
    "Icon=com.lumo.desktop\n"
    "MimeType=x-scheme-handler/old;\n";

std::string key_of(const std::string& text, const char* key) {
  GKeyFile* file = g_key_file_new();
  std::string value;
  if (g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
    if (gchar* read = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr)) {
      value = read;
      g_free(read);
    }
  }
  g_key_file_free(file);
  return value;
}

struct ExecCase {
  const char* executable;
  const char* exec;  // the Exec value as the desktop reads it
};

TEST(LinkHandlerEntryTest, ExecStartsTheExecutableWithTheLink) {
  for (const auto& c :
       {ExecCase{"/usr/bin/LumoDesktop", R"("/usr/bin/LumoDesktop" %u)"},
        ExecCase{"/opt/my apps/Lumo$Desk\\top", R"("/opt/my apps/Lumo\$Desk\\top" %u)"},
        ExecCase{"/opt/100%/LumoDesktop", R"(/usr/bin/env "/opt/100%%/LumoDesktop" %u)"}}) {
    LinkHandlerEntry entry{.template_text = kTemplate,
                           .executable = c.executable,
                           .schemes = {"lumo", "lumo-desktop"}};
    auto text = link_handler_entry_text(entry);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(key_of(*text, "Exec"), c.exec) << c.executable;
    EXPECT_EQ(key_of(*text, "MimeType"), "x-scheme-handler/lumo;x-scheme-handler/lumo-desktop;");
    EXPECT_EQ(key_of(*text, "Name"), "LumoDesktop");
    EXPECT_EQ(key_of(*text, "Icon"), "com.lumo.desktop");
    EXPECT_EQ(key_of(*text, "Type"), "Application");
  }
}

TEST(LinkHandlerEntryTest, ATemplateThatIsNoDesktopEntryFails) {
  for (const char* bad : {"Exec=x\n", "[Other]\nExec=x\n"}) {
    LinkHandlerEntry entry{.template_text = bad, .executable = "/usr/bin/x", .schemes = {"lumo"}};
    EXPECT_FALSE(link_handler_entry_text(entry).has_value()) << bad;
  }
}

}  // namespace
}  // namespace lumo::platform::desktop_entry
