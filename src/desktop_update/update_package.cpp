#include "desktop_update/update_package.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "lumo/text.h"
#include "lumo/unique_fd.h"

namespace lumo::desktop_update {
namespace {

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

std::string field_value(std::string_view output, std::string_view key) {
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = std::min(output.find('\n', start), output.size());
    std::string_view line = output.substr(start, end - start);
    start = end + 1;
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
  std::array<guchar, 64 * 1024> buffer{};
  while (true) {
    const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return fail(std::string(std::strerror(errno)));
    }
    if (count == 0)
      break;
    g_checksum_update(checksum.get(), buffer.data(), count);
  }
  return std::string(g_checksum_get_string(checksum.get()));
}

Result<void> check_package_digest(const std::filesystem::path& path, const std::string& expected) {
  auto digest = file_sha256(path);
  if (!digest)
    return fail("更新包校验失败：" + digest.error());
  if (*digest != text::ascii_lower(expected))
    return fail("更新包校验失败：sha256 " + *digest + " != " + expected);
  return {};
}

Result<void> check_package_identity(const std::filesystem::path& path,
                                    const PackageIdentity& identity) {
  const std::string file = path.string();
  std::array<const gchar*, 6> argv{
      identity.dpkg_deb.c_str(), "--field", file.c_str(), "Package", "Architecture", nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait_status = 0;
  GError* error = nullptr;
  const gboolean ran =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_DEFAULT, nullptr,
                   nullptr, &out, &err, &wait_status, &error);
  GText output(out);
  GText errors(err);
  if (!ran) {
    std::string text = error->message;
    g_error_free(error);
    return fail("更新包不是本应用的安装包：" + text);
  }
  if (!g_spawn_check_wait_status(wait_status, &error)) {
    std::string text = errors && errors.get()[0] ? std::string(errors.get()) : error->message;
    g_error_free(error);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    return fail("更新包不是本应用的安装包：" + text);
  }
  const std::string_view text = output ? std::string_view(output.get()) : std::string_view();
  const std::string package = field_value(text, "Package");
  const std::string architecture = field_value(text, "Architecture");
  if (package != identity.package)
    return fail("更新包不是本应用的安装包：Package " + package);
  if (architecture != "all" && architecture != identity.architecture)
    return fail("更新包不是本应用的安装包：Architecture " + architecture);
  return {};
}

}  // namespace lumo::desktop_update
