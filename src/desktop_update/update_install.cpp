/*
 * Takes an update from request to running installer helper. The request is checked first, then the
 * package is downloaded into the cache, compared with the expected digest and asked for its
 * identity; after that the helper is started and the exit scheduled. A failing stage returns at
 * once, so later stages rely on the earlier ones. The claim stands apart: the caller must acquire
 * it beforehand, since the download function does not look at it.
 */
#include "desktop_update/update_install.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>

#include "desktop_update/update_log.h"
#include "desktop_update/update_names.h"
#include "downloads/downloads_atomic_writer.h"
#include "lumo/text.h"

namespace lumo::desktop_update {
namespace {

std::atomic<bool> g_update_running{false};

// Accepts lower case only, so the caller lowers the text first; 64 hexadecimal digits are the 32
// bytes of a SHA-256.
bool is_sha256_text(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string file_size_text(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? std::string("unknown") : std::to_string(size);
}

}  // namespace

Result<UpdateClaim> UpdateClaim::acquire() {
  bool expected = false;
  // Tests and sets in one atomic step: of two threads arriving together, one swaps false for true
  // and the other finds true and fails.
  if (!g_update_running.compare_exchange_strong(expected, true))
    return fail(std::string("已有更新正在进行"));
  UpdateClaim claim;
  claim.m_held = true;
  return claim;
}

// Clears the source, so that destroying the moved-from claim, such as the local one in acquire,
// does not free the flag while the new owner holds it.
UpdateClaim::UpdateClaim(UpdateClaim&& other) noexcept
    : m_held(std::exchange(other.m_held, false)) {}

UpdateClaim::~UpdateClaim() {
  if (m_held)
    g_update_running.store(false);
}

void UpdateClaim::keep() {
  // Drops only the duty to release: g_update_running stays true, so later acquire calls fail.
  m_held = false;
}

Result<downloads::DownloadedFile> download_and_open_update_installer(
    const UpdateRequest& request, const UpdateEnvironment& environment) {
  // 1-2. The package's name; only a .deb is installed.
  const std::string name = update_file_name(request.url, request.version);
  if (!is_deb_name(name))
    return fail("不支持的更新包格式：" + name);
  // The digest comes with the version check; without it nothing tells what is to be installed.
  const std::string digest = text::ascii_lower(text::trim_unicode(request.sha256.value_or("")));
  // A missing and a blank digest are both empty here, so past this check request.sha256 holds a
  // value and can be dereferenced in the next message.
  if (digest.empty())
    return fail(std::string("更新包缺少校验值（sha256），已拒绝安装"));
  if (!is_sha256_text(digest))
    return fail("更新包校验值无效：" + *request.sha256);

  // 3-4. The update log.
  if (environment.log_dir.empty())
    return fail(std::string("获取更新日志目录失败：the log directory is unknown"));
  const std::filesystem::path log = environment.log_dir / "update-install.log";
  append_update_install_log(log, "command-start",
                            {{"targetVersion", request.version},
                             {"fileName", name},
                             {"url", update_url_summary(request.url)}});

  // 5-6. The cache folder.
  if (environment.cache_dir.empty())
    return fail(std::string("获取更新缓存目录失败：the cache directory is unknown"));
  const std::filesystem::path folder = environment.cache_dir / "update";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return fail("创建更新目录失败：" + error.message());
  // The name was sanitised, so it has no "/" and the package lands directly in this folder.
  const std::filesystem::path package = folder / name;
  const std::string path = package.string();
  append_update_install_log(
      log, "download-start",
      {{"targetVersion", request.version}, {"fileName", name}, {"path", path}});

  // 7. Download and check; a refused package does not stay.
  const auto failed = [&](std::string text) -> Result<downloads::DownloadedFile> {
    append_update_install_log(
        log, "download-failed",
        {{"targetVersion", request.version}, {"fileName", name}, {"error", text}});
    return fail(std::move(text));
  };
  downloads::DownloadOptions options;
  // Captures environment by reference, so options must not outlive this call.
  options.check_url = [&](const std::string& url) {
    return check_update_url(url, environment.policy);
  };
  options.stall_seconds = environment.stall_seconds;
  options.resolve = environment.resolve;
  if (auto written = downloads::write_downloaded_file_atomically(request.url, package, options);
      !written)
    return failed(std::move(written.error()));
  // A removal error is ignored, so the caller still gets the reason for the refusal.
  const auto refuse = [&](std::string text) {
    std::error_code ignored;
    std::filesystem::remove(package, ignored);
    return failed(std::move(text));
  };
  if (auto matched = check_package_digest(package, digest); !matched)
    return refuse(std::move(matched.error()));
  // Runs after the digest check, so dpkg-deb is not started on a package whose digest differs.
  if (auto ours = check_package_identity(package, environment.identity); !ours)
    return refuse(std::move(ours.error()));

  // 8. Downloaded.
  append_update_install_log(log, "download-success",
                            {{"targetVersion", request.version},
                             {"fileName", name},
                             {"path", path},
                             {"bytes", file_size_text(package)}});

  // 9-10. The helper installs once the application has ended.
  if (auto started = start_installer(environment.installer, package, name, digest, log); !started)
    return fail(std::move(started.error()));
  append_update_install_log(
      log, "installer-launch-scheduled",
      {{"targetVersion", request.version}, {"fileName", name}, {"path", path}});

  // 11-12.
  if (environment.schedule_exit)
    environment.schedule_exit();
  return downloads::DownloadedFile{path, name};
}

}  // namespace lumo::desktop_update
