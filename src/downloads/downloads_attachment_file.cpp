#include "downloads/downloads_attachment_file.h"

#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <cerrno>
#include <cstring>
#include <vector>

#include "downloads/downloads_folder.h"
#include "downloads/downloads_free_names.h"
#include "http/http_status.h"
#include "http/http_transfer.h"
#include "lumo/shutdown.h"
#include "lumo/text.h"
#include "lumo/unique_fd.h"

namespace lumo::downloads {
namespace fs = std::filesystem;
using logging::Level;

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(20);
constexpr auto kRequestTimeout = std::chrono::seconds(180);
constexpr int kMaxRedirects = 10;
constexpr long kBufferSize = 512 * 1024;

bool is_retried_status(long status) {
  return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

// Receives the body of one attempt; the file is created with the first bytes of a 2xx answer.
struct AttemptSink {
  fs::path target;
  NewFile file;
  bool created = false;
  long refused_status = 0;
  std::optional<std::string> create_error;
  std::optional<std::string> write_error;

  bool create() {
    auto made = create_new_download_file(target);
    if (!made) {
      create_error = made.error();
      return false;
    }
    file = std::move(*made);
    created = true;
    return true;
  }

  void remove_partial() {
    file.fd.reset();
    if (created) {
      std::error_code ignored;
      fs::remove(file.path, ignored);
    }
  }

  bool take(std::string_view bytes, long status) {
    if (!created) {
      if (!is_success(status)) {
        refused_status = status;
        return false;
      }
      if (!create())
        return false;
    }
    if (!write_all(file.fd.get(), bytes.data(), bytes.size())) {
      write_error = std::strerror(errno);
      return false;
    }
    return true;
  }
};

http::TransferPolicy attachment_policy() {
  http::TransferPolicy policy;
  policy.connect_timeout = kConnectTimeout;
  policy.total_timeout = kRequestTimeout;
  policy.max_redirects = kMaxRedirects;
  policy.user_agent = std::string(kAttachmentUserAgent);
  policy.buffer_size = kBufferSize;
  return policy;
}

bool is_connect_error(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
         code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_SSL_CONNECT_ERROR;
}

std::string request_error_reason(const http::TransferReport& report) {
  const CURLcode code = report.code;
  const std::string host =
      report.effective_url.empty() ? "unknown-host" : summarize_remote_host(report.effective_url);
  const long status = report.status;
  const std::string message = curl_easy_strerror(code);
  std::vector<std::string> causes;
  if (!report.detail.empty() && message != report.detail)
    causes.push_back(redact_urls(report.detail));
  if (report.os_errno != 0)
    causes.push_back(redact_urls(std::strerror(static_cast<int>(report.os_errno))));
  const std::string source =
      causes.empty() ? std::string("none") : fmt::format("{}", fmt::join(causes, " | "));
  return fmt::format("request error host={} timeout={} connect={} status={} detail={} source={}",
                     host, code == CURLE_OPERATION_TIMEDOUT ? "true" : "false",
                     is_connect_error(code) ? "true" : "false",
                     status > 0 ? std::to_string(status) : std::string("none"),
                     redact_urls(message), source);
}

void emit(const AttachmentDownloadHooks& hooks, Level level, const std::string& line) {
  if (hooks.log)
    hooks.log(level, line);
}

void pause_after(const AttachmentDownloadHooks& hooks, int attempt) {
  if (hooks.sleep)
    hooks.sleep(std::chrono::milliseconds(300 * attempt));
}

}  // namespace

Result<fs::path> download_remote_attachment(const std::string& url, const fs::path& target,
                                            const AttachmentDownloadHooks& hooks) {
  http::Transfer transfer(attachment_policy());
  if (!transfer.valid())
    return fail(std::string("创建下载客户端失败: failed to create a curl handle"));
  const std::string host = summarize_remote_host(url);

  for (int attempt = 1; attempt <= kAttachmentAttempts; ++attempt) {
    AttemptSink sink;
    sink.target = target;
    const http::TransferReport report = transfer.perform(
        {url}, {nullptr,
                [&sink](std::string_view bytes, long status) { return sink.take(bytes, status); }});
    const CURLcode code = report.code;
    const std::string& detail = report.detail;
    // An application on its way out tries no further.
    const bool last = attempt == kAttachmentAttempts || shutdown::requested();
    const long status = report.status;

    if (sink.create_error) {
      emit(hooks, Level::Error,
           "[attachment-download] event=create-file-failed error=" + *sink.create_error);
      return fail("创建文件失败: " + *sink.create_error);
    }
    if (sink.created && (sink.write_error || code != CURLE_OK)) {
      std::string error = sink.write_error ? *sink.write_error : curl_easy_strerror(code);
      if (!sink.write_error && !detail.empty() && error != detail)
        error += std::string(" (") + detail + ")";
      error = redact_urls(error);
      emit(hooks, Level::Warn,
           fmt::format("[attachment-download] event=write-file-failed attempt={} maxAttempts={} "
                       "host={} error={}",
                       attempt, kAttachmentAttempts, host, error));
      sink.remove_partial();
      if (last)
        return fail("写入文件失败: " + error);
      pause_after(hooks, attempt);
      continue;
    }
    const long refused = sink.refused_status != 0
                             ? sink.refused_status
                             : (code == CURLE_OK && !is_success(status) ? status : 0);
    if (refused != 0) {
      const std::string shown = http::status_with_reason(refused);
      emit(
          hooks, Level::Warn,
          fmt::format(
              "[attachment-download] event=http-failed attempt={} maxAttempts={} host={} status={}",
              attempt, kAttachmentAttempts, host, shown));
      if (last || !is_retried_status(refused))
        return fail("下载失败，HTTP 状态码: " + shown);
      pause_after(hooks, attempt);
      continue;
    }
    if (code != CURLE_OK) {
      const std::string reason = request_error_reason(report);
      emit(hooks, Level::Warn,
           fmt::format("[attachment-download] event=request-failed attempt={} maxAttempts={} "
                       "host={} reason={}",
                       attempt, kAttachmentAttempts, host, reason));
      if (last)
        return fail("下载失败: " + reason);
      pause_after(hooks, attempt);
      continue;
    }
    // A 2xx answer with an empty body never reached the sink.
    if (!sink.created && !sink.create()) {
      emit(hooks, Level::Error,
           "[attachment-download] event=create-file-failed error=" + *sink.create_error);
      return fail("创建文件失败: " + *sink.create_error);
    }
    if (sink.file.fd.close() != 0) {
      const std::string error = std::strerror(errno);
      emit(hooks, Level::Warn,
           fmt::format("[attachment-download] event=write-file-failed attempt={} maxAttempts={} "
                       "host={} error={}",
                       attempt, kAttachmentAttempts, host, error));
      sink.remove_partial();
      if (last)
        return fail("写入文件失败: " + error);
      pause_after(hooks, attempt);
      continue;
    }
    return sink.file.path;
  }
  return fail(std::string("下载失败"));  // not reached: the last attempt always answers
}

Result<std::string> download_attachment_file(const std::string& url,
                                             const std::optional<std::string>& file_name,
                                             const Result<fs::path>& downloads_dir,
                                             const AttachmentDownloadHooks& hooks) {
  const std::string trimmed(text::trim_unicode(url));
  if (trimmed.empty()) {
    emit(hooks, Level::Warn, "[attachment-download] event=missing-url");
    return fail(std::string("下载地址不可为空"));
  }
  const std::string name = sanitize_download_filename(file_name, infer_filename_from_url(trimmed));
  emit(hooks, Level::Info,
       fmt::format("[attachment-download] event=start fileName={} urlLength={}", name,
                   trimmed.size()));
  if (!downloads_dir)
    return fail("获取下载目录失败: " + downloads_dir.error());
  const fs::path folder = attachments_dir(*downloads_dir);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    return fail("创建下载目录失败: " + error.message());
  const fs::path target = dedupe_download_path(folder / name);
  auto saved = download_remote_attachment(trimmed, target, hooks);
  if (!saved)
    return fail(std::move(saved.error()));
  std::string saved_name = saved->filename().string();
  if (!text::is_valid_utf8(saved_name))
    saved_name = "attachment";
  const std::string path = text::utf8_lossy(saved->string());
  emit(hooks, Level::Info,
       fmt::format("[attachment-download] event=success path={} fileName={}", path, saved_name));
  return path;
}

}  // namespace lumo::downloads
