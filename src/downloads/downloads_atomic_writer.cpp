/*
 * Downloads a URL into a temporary file beside the target and renames it into place once the data
 * is complete and flushed. BodySink takes the body chunk by chunk and records why it stopped; the
 * main function turns those records, the curl code and the HTTP status into one message. Until the
 * final rename the target is not touched, so a failed download leaves an existing file as it was.
 */
#include "downloads/downloads_atomic_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "http/http_status.h"
#include "http/http_transfer.h"
#include "lumo/file_name.h"
#include "lumo/text.h"
#include "lumo/unique_fd.h"

namespace lumo::downloads {
namespace fs = std::filesystem;
namespace {

// Limits the whole transfer, and applies only when the caller gives no stall time.
constexpr auto kTimeout = std::chrono::seconds(30);
constexpr int kMaxRedirects = 10;

std::string system_message(int error) {
  return std::strerror(error);
}

// Receives the body; the temporary file is created with the first bytes of a good answer.
struct BodySink {
  fs::path path;
  UniqueFd fd;
  bool created = false;
  long refused_status = 0;
  std::optional<std::string> create_error;
  std::optional<std::string> write_error;

  bool create() {
    // O_EXCL refuses a path that already exists, symbolic links included, which is why leftovers
    // are removed before the transfer. The 0600 mode stays with the file through the rename.
    const int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (raw < 0) {
      create_error = system_message(errno);
      return false;
    }
    fd.reset(raw);
    // Marks the file as ours; discard removes it only when this is set.
    created = true;
    return true;
  }

  // The status matters only before the file exists, so the body of an error answer is never
  // written to disk.
  bool take(std::string_view bytes, long status) {
    if (!created) {
      if (status >= 400) {
        refused_status = status;
        return false;
      }
      if (!create())
        return false;
    }
    if (!write_all(fd.get(), bytes.data(), bytes.size())) {
      write_error = system_message(errno);
      return false;
    }
    return true;
  }
};

std::string curl_message(CURLcode code, const std::string& detail) {
  std::string text = curl_easy_strerror(code);
  if (!detail.empty() && text != detail)
    text += std::string(" (") + detail + ")";
  return text;
}

}  // namespace

// Stem "app" and extension "deb" give "app.deb.download"; without a usable extension it is
// "app.tmp.download". Staying in the target's directory lets rename work within one file system.
fs::path temporary_download_path(const fs::path& target) {
  const std::string name = target.filename().string();
  const auto extension = file_extension(name);
  const std::string filled = extension && !extension->empty() && text::is_valid_utf8(*extension)
                                 ? std::string(*extension)
                                 : std::string("tmp");
  fs::path out = target;
  out.replace_filename(std::string(file_stem(name)) + "." + filled + ".download");
  return out;
}

Result<void> write_downloaded_file_atomically(const std::string& url, const fs::path& target,
                                              const DownloadOptions& options) {
  const fs::path temporary = temporary_download_path(target);

  std::error_code error;
  // symlink_status does not follow links, so a dangling link is found too, and remove deletes the
  // link itself.
  if (fs::exists(fs::symlink_status(temporary, error))) {
    fs::remove(temporary, error);
    if (error)
      return fail("清理临时更新包失败：" + error.message());
  }

  http::TransferPolicy policy;
  // With a stall time no total limit is set here, so a slow download that keeps moving is not cut
  // off by this choice.
  if (options.stall_seconds > 0) {
    policy.connect_timeout = std::chrono::seconds(options.stall_seconds);
    policy.stall_timeout = std::chrono::seconds(options.stall_seconds);
  } else {
    policy.total_timeout = kTimeout;
  }
  policy.max_redirects = kMaxRedirects;
  policy.url_check = options.check_url;
  policy.resolve = options.resolve;
  http::Transfer transfer(std::move(policy));
  if (!transfer.valid())
    return fail(std::string("下载安装包失败：failed to create a curl handle"));
  BodySink sink;
  sink.path = temporary;
  const http::TransferReport report = transfer.perform(
      {url},
      {nullptr, [&sink](std::string_view bytes, long status) { return sink.take(bytes, status); }});
  if (report.refused_url)
    return fail(*report.refused_url);
  const CURLcode code = report.code;
  const long status = report.status;
  const std::string& detail = report.detail;

  // Anything that goes wrong from here on takes our own temporary file away again.
  const auto discard = [&](std::string text) -> Result<void> {
    // The caller has already built its text, so closing and removing here cannot alter the errno
    // it reports.
    sink.fd.reset();
    if (sink.created) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
    }
    return fail(std::move(text));
  };

  // The sink's own causes are tested before the curl code, which would only describe an
  // interrupted transfer. The second half catches an error answer without a body, such as a bare
  // 404, which take never saw.
  if (sink.refused_status != 0 || (code == CURLE_OK && status >= 400))
    return discard("下载安装包失败：HTTP status " +
                   http::status_with_reason(sink.refused_status ? sink.refused_status : status));
  if (sink.create_error)
    return discard("创建安装包文件失败：" + *sink.create_error);
  if (sink.write_error)
    return discard("写入安装包失败：" + *sink.write_error);
  if (code != CURLE_OK) {
    // Whether the file exists tells a failure during the body from one before its first bytes.
    if (sink.created)
      return discard("写入安装包失败：" + curl_message(code, detail));
    return discard("下载安装包失败：" + curl_message(code, detail));
  }
  // An empty body never reached the sink.
  if (!sink.created && !sink.create())
    return discard("创建安装包文件失败：" + *sink.create_error);

  // Flushed before the rename, so that after a crash the target's name does not stand for data
  // that never reached the disk.
  if (::fsync(sink.fd.get()) != 0)
    return discard("刷新更新包失败：" + system_message(errno));
  // Closing can report a delayed write error, so its result counts too.
  if (sink.fd.close() != 0)
    return discard("写入安装包失败：" + system_message(errno));

  // Replaces an existing target in one step: other processes see either the old file or the full
  // new one.
  if (::rename(temporary.c_str(), target.c_str()) != 0)
    return discard("保存更新包失败：" + system_message(errno));
  return {};
}

}  // namespace lumo::downloads
