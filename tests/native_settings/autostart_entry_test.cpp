// The autostart entry in a temporary folder: what it holds, how it reads back, and that the
// desktop's own launcher starts exactly the executable it names, whatever its path holds.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/autostart/autostart_entry.h"
#include "platform/desktop_entry/exec_line.h"

namespace lumo::platform::autostart {
namespace {

namespace fs = std::filesystem;

// Gives each instance a folder of its own and removes it with everything inside on destruction, so
// one test cannot see another's files.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and not a literal.
    std::string pattern = (fs::temp_directory_path() / "lumo-autostart-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct AutostartTest : ::testing::Test {
  TempDir temp;
  // Declared after temp because its folder is built from temp.path, and members are initialised in
  // declaration order. Neither config nor autostart exists at first, so enabling has to create
  // both, and the space in the executable's path makes missing quotes show.
  AutostartEntry entry{(temp.path / "config" / "autostart").string(), "lumo-desktop.desktop",
                       "LumoDesktop", "/opt/Lumo Desktop/LumoDesktop"};
  fs::path file() const { return fs::path(entry.folder) / entry.file_name; }
  // Creates the folder itself, so a test can plant a file before enable has run. The stream is a
  // temporary that closes at the end of its statement, so the text is on disk before anyone reads
  // it.
  void write(const std::string& text) const {
    fs::create_directories(entry.folder);
    std::ofstream(file()) << text;
  }
};

TEST_F(AutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
  EXPECT_EQ(is_enabled(entry), false);
  ASSERT_TRUE(enable(entry));
  EXPECT_EQ(is_enabled(entry), true);

  GKeyFile* keys = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(keys, file().c_str(), G_KEY_FILE_NONE, nullptr));
  auto value = [&](const char* key) {
    gchar* text = g_key_file_get_string(keys, "Desktop Entry", key, nullptr);
    // A missing key reads as null, from which no std::string may be built; the marker text makes
    // the mismatch readable.
    std::string out = text != nullptr ? text : "<missing>";
    g_free(text);
    return out;
  };
  EXPECT_EQ(value("Type"), "Application");
  EXPECT_EQ(value("Name"), "LumoDesktop");
  EXPECT_EQ(value("Exec"), "\"/opt/Lumo Desktop/LumoDesktop\"");
  EXPECT_EQ(value("X-GNOME-Autostart-enabled"), "true");
  g_key_file_free(keys);
  struct stat info {};
  ASSERT_EQ(stat(file().c_str(), &info), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(entry.folder), fs::directory_iterator()), 1);

  ASSERT_TRUE(disable(entry));
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(is_enabled(entry), false);
  // Disabling an entry that is already gone counts as success.
  EXPECT_TRUE(disable(entry));
}

TEST_F(AutostartTest, HiddenSwitchedOffOrBrokenEntriesAreNotEnabledUntilRewritten) {
  // In order: hidden, switched off, unparsable, and a valid key file without the desktop group.
  // Enabling must replace each one completely.
  for (const char* text :
       {"[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n",
        "[Desktop Entry]\nType=Application\nExec=x\nX-GNOME-Autostart-enabled=false\n",
        "not a key file\n", "[Other]\nExec=x\n"}) {
    write(text);
    EXPECT_EQ(is_enabled(entry), false) << text;
    ASSERT_TRUE(enable(entry));
    EXPECT_EQ(is_enabled(entry), true) << text;
  }
  // With no X-GNOME-Autostart-enabled key the entry still counts as enabled; absence does not mean
  // off.
  write("[Desktop Entry]\nType=Application\nExec=x\nHidden=false\n");
  EXPECT_EQ(is_enabled(entry), true);
}

TEST_F(AutostartTest, AFileWhereTheFolderShouldBeFailsWithTheSystemsText) {
  // Just the parent is created, so a plain file can take the folder's own path and make creating
  // the folder fail.
  fs::create_directories(fs::path(entry.folder).parent_path());
  std::ofstream(entry.folder) << "in the way";
  const auto enabled = enable(entry);
  ASSERT_FALSE(enabled);
  EXPECT_EQ(enabled.error(), "Failed to create folder “" + entry.folder + "”: Not a directory");
  EXPECT_EQ(is_enabled(entry), false);
  EXPECT_TRUE(disable(entry));
  EXPECT_EQ(read_file(entry.folder), "in the way");
}

TEST(ExecQuotingTest, QuotesByTheDesktopEntryRules) {
  using desktop_entry::exec_line;
  using desktop_entry::quote_exec_argument;
  EXPECT_EQ(quote_exec_argument("/usr/bin/lumo"), "\"/usr/bin/lumo\"");
  // Double quote, backtick, dollar and backslash each gain a backslash, while percent is doubled:
  // \e becomes \\e and 100% becomes 100%%.
  EXPECT_EQ(quote_exec_argument(R"(/a "b" `c` $d \e 100%)"), R"("/a \"b\" \`c\` \$d \\e 100%%")");
  EXPECT_EQ(exec_line("/opt/a b/c"), "\"/opt/a b/c\"");
  // A percent sign turns the path into an argument of /usr/bin/env; without one the path is itself
  // the command.
  EXPECT_EQ(exec_line("/opt/100%/c"), "/usr/bin/env \"/opt/100%%/c\"");
}

// The desktop's launcher (GDesktopAppInfo) runs each entry: the script it names writes its own
// path to a marker, and nothing else runs.
TEST_F(AutostartTest, TheLauncherStartsExactlyTheNamedExecutable) {
  const fs::path scripts = temp.path / "scripts";
  fs::create_directories(scripts);
  const fs::path work = temp.path / "work";
  fs::create_directories(work);
  const auto previous = fs::current_path();
  // If a shell expanded the name $(touch stray), the file would land in this empty folder, which
  // is checked at the end.
  fs::current_path(work);

  const std::vector<std::string> names = {"with space",  "quote\"d",   "$(touch stray)",
                                          "back`tick`",  "per%cent%u", "semi;colon",
                                          "back\\slash", "it's"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const fs::path script = scripts / names[i];
    // Numbered by index, so the quotes in a script's name cannot break the shell text that holds
    // the marker's path.
    const fs::path marker = temp.path / ("marker-" + std::to_string(i));
    // The marker appears whole: written aside, then renamed.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << marker.string()
                          << ".part' && mv '" << marker.string() << ".part' '" << marker.string()
                          << "'\n";
    fs::permissions(script, fs::perms::owner_all);

    entry.executable = script.string();
    ASSERT_TRUE(enable(entry));
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file().c_str());
    ASSERT_NE(info, nullptr) << names[i];
    GError* error = nullptr;
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
        << names[i] << ": " << (error != nullptr ? error->message : "");
    g_clear_error(&error);
    g_object_unref(info);
    // Launching returns without waiting for the script, so this polls for up to 200 × 50 ms = 10
    // s. If no marker comes, read_file gives an empty string and the comparison fails with the
    // name.
    for (int wait = 0; wait < 200 && !fs::exists(marker); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_file(marker), script.string()) << names[i];
  }
  EXPECT_TRUE(fs::is_empty(work));
  fs::current_path(previous);
}

}  // namespace
}  // namespace lumo::platform::autostart
