// Which version of the application is installed: the running executable and the package in
// dpkg's database, and the version order used to pick the newer of them.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "lumo/json.h"

namespace lumo::desktop_update {

struct InstalledDesktopVersion {
  std::string app_path;
  std::string version;
  std::optional<std::string> build;
  std::string full_version;
};

// Keys appPath, version, build (null when absent) and fullVersion.
void to_json(lumo::Json& out, const InstalledDesktopVersion& version);

// `version` unchanged when it carries a "-"; else "{version}-{build}" when the build is there
// and not "N/A"; else `version`.
[[nodiscard]] std::string full_desktop_version(std::string_view version,
                                               const std::optional<std::string>& build);

// A record with its full version filled; the texts are trimmed and a blank build is dropped.
[[nodiscard]] InstalledDesktopVersion make_installed_version(std::string app_path,
                                                             std::string_view version,
                                                             std::optional<std::string_view> build);

struct ParsedDesktopVersion {
  std::vector<std::uint64_t> numbers;
  std::string suffix;
};

// The numbers before the first "-" (an unreadable piece counts as 0) and the suffix after it.
[[nodiscard]] ParsedDesktopVersion parse_desktop_version(std::string_view text);

// Numbers first (missing ones are 0), then the suffixes: numerically when both are numbers,
// else byte by byte.
[[nodiscard]] std::strong_ordering compare_desktop_versions(std::string_view left,
                                                            std::string_view right);

// Version and revision of `package` in a dpkg status file's text when its status is
// "install ok installed": "[epoch:]upstream[-revision]" gives the upstream version and the
// revision (none without one).
struct PackageVersion {
  std::string version;
  std::optional<std::string> revision;
};
[[nodiscard]] std::optional<PackageVersion> installed_package_version(std::string_view status_text,
                                                                      std::string_view package);

// Where the candidates come from.
struct VersionSources {
  // The running executable (none when it cannot be found) with the build's version and number.
  std::optional<std::filesystem::path> running_executable;
  std::string running_version;
  std::string running_build;
  // dpkg's status file, the package's name and the executable the package installs.
  std::filesystem::path dpkg_status;
  std::string package;
  std::string packaged_executable;
};

// The newest readable candidate (a later one wins on equal versions), or none.
[[nodiscard]] std::optional<InstalledDesktopVersion> installed_desktop_version(
    const VersionSources& sources);

}  // namespace lumo::desktop_update
