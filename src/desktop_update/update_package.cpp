/*
 * Decides whether a downloaded package is the expected one. The digest check hashes the file in
 * this process and compares hexadecimal texts; the identity check runs dpkg-deb and reads two
 * control fields from its output. Neither changes the file, and both report a mismatch as an error
 * text for the caller.
 */
#include "desktop_update/update_package.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "lumo/spawn.h"
#include "lumo/text.h"
#include "lumo/unique_fd.h"

namespace lumo::desktop_update {
namespace {

// Reading two fields of a package's control file is quick; a tool stuck longer is killed.
constexpr std::chrono::seconds kFieldTimeLimit{60};

// Finds the first line that starts with the key and a colon and returns its trimmed value:
// "Package: lumo" gives "lumo". An absent field and an empty one both give an empty text.
std::string field_value(std::string_view output, std::string_view key) {
  std::size_t start = 0;
  while (start < output.size()) {
    // A last line without a line feed ends at the end of the output.
    const std::size_t end = std::min(output.find('\n', start), output.size());
    std::string_view line = output.substr(start, end - start);
    start = end + 1;
    // The colon must follow the key directly, so "Package" does not match a "Package-Type:" line.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':') {
      line.remove_prefix(key.size() + 1);
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.remove_suffix(1);
      return std::string(line);
    }
  }
  return {};
}

}  // namespace

Result<std::string> file_sha256(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    return fail(std::string(std::strerror(errno)));
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256),
                                                                  g_checksum_free);
  // The file is hashed in pieces of up to 64 KiB, so memory use does not grow with the package.
  std::array<guchar, 64 * 1024> buffer{};
  while (true) {
    const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
    if (count < 0) {
      // A signal interrupted the read before any byte arrived; the same read is tried again.
      if (errno == EINTR)
        continue;
      return fail(std::string(std::strerror(errno)));
    }
    if (count == 0)
      break;
    g_checksum_update(checksum.get(), buffer.data(), count);
  }
  // The text belongs to the checksum object, so it is copied before that is freed. Reading it also
  // closes the checksum to further updates.
  return std::string(g_checksum_get_string(checksum.get()));
}

Result<void> check_package_digest(const std::filesystem::path& path, const std::string& expected) {
  auto digest = file_sha256(path);
  if (!digest)
    return fail("更新包校验失败：" + digest.error());
  // GLib gives lower-case digits, so the expected text is lowered before comparing.
  if (*digest != text::ascii_lower(expected))
    return fail("更新包校验失败：sha256 " + *digest + " != " + expected);
  return {};
}

Result<void> check_package_identity(const std::filesystem::path& path,
                                    const PackageIdentity& identity) {
  auto ran = spawn::run({identity.dpkg_deb, "--field", path.string(), "Package", "Architecture"},
                        kFieldTimeLimit);
  if (!ran)
    return fail("更新包不是本应用的安装包：" + ran.error());
  if (!ran->exited_zero()) {
    // The tool's own error output is preferred as the reason; its trailing line breaks are removed
    // so that the message ends cleanly.
    std::string text = ran->err.empty() ? identity.dpkg_deb + " failed" : ran->err;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    return fail("更新包不是本应用的安装包：" + text);
  }
  const std::string_view text = ran->out;
  const std::string package = field_value(text, "Package");
  const std::string architecture = field_value(text, "Architecture");
  // The name must match exactly; a package without the field gives an empty text here.
  if (package != identity.package)
    return fail("更新包不是本应用的安装包：Package " + package);
  // "all" marks a Debian package that fits every architecture, so it passes whatever this build's
  // own is.
  if (architecture != "all" && architecture != identity.architecture)
    return fail("更新包不是本应用的安装包：Architecture " + architecture);
  return {};
}

}  // namespace lumo::desktop_update
