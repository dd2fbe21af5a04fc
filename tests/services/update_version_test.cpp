// Version order, full versions, package names, update log lines and dpkg status stanzas.
#include <gtest/gtest.h>

#include <filesystem>

#include "desktop_update/update_log.h"
#include "desktop_update/update_names.h"
#include "desktop_update/update_version.h"
#include "temp_dir.h"

namespace lumo::desktop_update {
namespace {

TEST(UpdateVersionTest, LaterVersionWins) {
  struct Case {
    const char* older;
    const char* newer;
  };
  // Parts compare as numbers, so 9 comes before 10 and build 99 before 456. A version without a
  // build comes before the same version with one, but the build counts only when the versions are
  // equal: 5.1.16-26102914 is still older than 5.1.17. In "1.x.3" the x ranks below 1 and is not
  // skipped, as 1.3 would be newer than 1.1.
  for (const auto& [older, newer] : {Case{"3.2.1-99", "3.2.1-456"}, Case{"3.2.9", "3.2.10"},
                                     Case{"3.2.1", "3.2.1-456"}, Case{"5.1.16-26102914", "5.1.17"},
                                     Case{"3.2.1-alpha", "3.2.1-beta"}, Case{"1.x.3", "1.1"}}) {
    EXPECT_EQ(compare_desktop_versions(older, newer), std::strong_ordering::less) << older;
    EXPECT_EQ(compare_desktop_versions(newer, older), std::strong_ordering::greater) << newer;
  }
  // A missing last part counts as 0.
  EXPECT_EQ(compare_desktop_versions("3.2", "3.2.0"), std::strong_ordering::equal);
  // Spaces around the version and a plus sign before a part make no difference.
  EXPECT_EQ(compare_desktop_versions(" 3.2.+1 ", "3.2.1"), std::strong_ordering::equal);
}

TEST(UpdateVersionTest, FullVersion) {
  // The build is appended only if it is usable and the version has no suffix yet: "N/A" is
  // ignored, and "3.2.1-beta" stays as it is.
  EXPECT_EQ(make_installed_version("/a", "3.2.1", "456").full_version, "3.2.1-456");
  EXPECT_EQ(make_installed_version("/a", "3.2.1", "N/A").full_version, "3.2.1");
  EXPECT_EQ(make_installed_version("/a", "3.2.1-beta", "456").full_version, "3.2.1-beta");
  const auto blank = make_installed_version("/a", " 3.2.1 ", "  ");
  EXPECT_EQ(blank.version, "3.2.1");
  EXPECT_FALSE(blank.build.has_value());
  EXPECT_EQ(blank.full_version, "3.2.1");
  // The text is compared as a whole, so the order of the keys matters too, and an absent build is
  // written as null rather than left out.
  EXPECT_EQ(lumo::Json(blank).dump(),
            R"({"appPath":"/a","version":"3.2.1","build":null,"fullVersion":"3.2.1"})");
}

TEST(UpdateVersionTest, PackageNames) {
  struct Case {
    const char* url;
    const char* version;
    const char* name;
  };
  // The name is the last path segment, percent-decoded, without query or fragment. If that is
  // empty or does not end in .deb, a name is built from the version, where the space in "5 1"
  // becomes an underscore. In the last case the leading underscore, the non-ASCII character and
  // the trailing dots all go, leaving "x.deb".
  for (const auto& [url, version, name] : {
           Case{"https://h/dl/Lumo%20Desktop%205.deb?sig=1#x", "5", "Lumo_Desktop_5.deb"},
           Case{"https://h/dl/", "2.0.1", "LumoDesktop-2.0.1.deb"},
           Case{"https://h/dl/package", "5 1", "LumoDesktop-5_1.deb"},
           Case{"https://h/dl/SETUP.DEB", "5", "SETUP.DEB"},
           Case{"https://h/dl/_%E4%B8%AD_x.deb..", "5", "x.deb"},
       }) {
    EXPECT_EQ(update_file_name(url, version), name) << url;
  }
  EXPECT_EQ(sanitize_file_name("._a b_."), "a_b");
  // Nothing is left once the dots are stripped, so the fixed default name is used.
  EXPECT_EQ(sanitize_file_name("..."), "LumoDesktop-installer");
  EXPECT_EQ(sanitize_file_name("_中_x.deb.."), "x.deb");
  EXPECT_TRUE(is_deb_name("SETUP.DEB"));
  EXPECT_FALSE(is_deb_name("setup.dmg"));
  // Only the last extension counts, in either case.
  EXPECT_FALSE(is_deb_name("setup.deb.zip"));
}

TEST(UpdateVersionTest, LogLinesEscapeValues) {
  // Quotes, backslashes and line breaks are written as two characters each, which keeps an event
  // on one line; an empty value still appears as x="".
  EXPECT_EQ(update_log_line(12, "download-failed", {{"error", "a\\b \"c\"\nd\re"}, {"x", ""}}),
            R"(ts=12 scope=desktop-update event=download-failed error="a\\b \"c\"\nd\re" x="")");

  testing::TempDir dir;
  // Neither folder exists yet, so the first append has to create both.
  const auto log = dir.path() / "logs" / "deeper" / "update-install.log";
  append_update_install_log(log, "command-start", {{"url", "h/p"}});
  append_update_install_log(log, "download-start", {});
  const std::string text = testing::read_file(log);
  // The search starts after the timestamp, which comes from the clock and cannot be predicted.
  EXPECT_NE(text.find(" scope=desktop-update event=command-start url=\"h/p\"\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with(" scope=desktop-update event=download-start\n")) << text;
}

// Holds the entries a careless reader would trip over: another package first, a removed entry of
// the wanted name before the installed one, and an indented continuation line that looks like a
// Package field.
constexpr const char* kStatus = R"(Package: other
Status: install ok installed
Version: 9.9.9-1

Package: lumo-desktop
Status: deinstall ok config-files
Version: 4.0.0-1

Package: lumo-desktop
Status: install ok installed
Description: the desktop client
 Package: continued line
Version: 2:5.1.17-26110101
)";

TEST(UpdateVersionTest, StatusStanzas) {
  const auto found = installed_package_version(kStatus, "lumo-desktop");
  ASSERT_TRUE(found);
  // From 2:5.1.17-26110101 the epoch before the colon is dropped, and the part after the hyphen
  // becomes the revision.
  EXPECT_EQ(found->version, "5.1.17");
  EXPECT_EQ(found->revision, "26110101");

  const auto plain = installed_package_version(
      "Package: lumo-desktop\nStatus: install ok installed\nVersion: 5.1.17\n", "lumo-desktop");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->version, "5.1.17");
  EXPECT_FALSE(plain->revision);

  EXPECT_FALSE(installed_package_version(
      "Package: lumo-desktop\nStatus: deinstall ok config-files\nVersion: 4.0.0-1\n",
      "lumo-desktop"));
  EXPECT_FALSE(
      installed_package_version("Package: other\nStatus: install ok installed\n"
                                "Version: 9.9.9-1\n",
                                "lumo-desktop"));
}

TEST(UpdateVersionTest, NewestCandidateWins) {
  testing::TempDir dir;
  VersionSources sources;
  sources.running_executable = "/opt/lumo/LumoDesktop";
  sources.running_version = "5.1.16";
  sources.running_build = "26102914";
  sources.dpkg_status = dir.path() / "status";
  sources.package = "lumo-desktop";
  sources.packaged_executable = "/usr/bin/lumo-desktop";

  // No status file: the running executable.
  auto best = installed_desktop_version(sources);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->app_path, "/opt/lumo/LumoDesktop");
  EXPECT_EQ(best->full_version, "5.1.16-26102914");

  testing::write_file(sources.dpkg_status, kStatus);
  best = installed_desktop_version(sources);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->app_path, "/usr/bin/lumo-desktop");
  EXPECT_EQ(best->full_version, "5.1.17-26110101");

  // An older package loses to the running build; nothing at all gives none.
  testing::write_file(sources.dpkg_status,
                      "Package: lumo-desktop\nStatus: install ok installed\nVersion: 5.1.15\n");
  EXPECT_EQ(installed_desktop_version(sources)->app_path, "/opt/lumo/LumoDesktop");
  // Without an executable the running build is no candidate, although its version is still set and
  // newer, so the 5.1.15 package wins.
  sources.running_executable.reset();
  EXPECT_EQ(installed_desktop_version(sources)->full_version, "5.1.15");
  sources.dpkg_status = dir.path() / "missing";
  EXPECT_FALSE(installed_desktop_version(sources));
}

}  // namespace
}  // namespace lumo::desktop_update
