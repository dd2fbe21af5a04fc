// Checks on a downloaded update package before anything runs it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lumo/result.h"

namespace lumo::desktop_update {

// Lower-case hexadecimal SHA-256 of the file.
Result<std::string> file_sha256(const std::filesystem::path& path);

// Fails with "更新包校验失败：{}" when the digest differs (letter case does not matter).
Result<void> check_package_digest(const std::filesystem::path& path, const std::string& expected);

struct PackageIdentity {
  std::string dpkg_deb;      // the dpkg-deb program
  std::string package;       // our package name
  std::string architecture;  // the architecture this build runs on
};

// Reads the package's Package and Architecture with `dpkg-deb --field`; fails with
// "更新包不是本应用的安装包：{}" unless they are ours and "all" or our architecture.
Result<void> check_package_identity(const std::filesystem::path& path,
                                    const PackageIdentity& identity);

}  // namespace lumo::desktop_update
