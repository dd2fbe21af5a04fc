#include "downloads/downloads_attachment_file.h"

#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <cerrno>
#include <cstring>
#include <vector>

#include "downloads/downloads_folder.h"
#include "downloads/downloads_free_names.h"
#include "http/http_curl.h"
#include "http/http_status.h"
#include "lumo/shutdown.h"
#include "lumo/text.h"
#include "lumo/unique_fd.h"

namespace lumo::downloads {
namespace fs = std::filesystem;
using logging::Level;

namespace {

constexpr long kConnectTimeoutSeconds = 20;
constexpr long kRequestTimeoutSeconds = 180;
constexpr long kMaxRedirects = 10;
constexpr std::size_t kBufferSize = 512 * 1024;

bool is_retried_status(long status) {
  return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

// Receives the body of one attempt; the file is created with the first bytes of a 2xx answer.
struct AttemptSink {
  CURL* easy = nullptr;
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
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<AttemptSink*>(user);
  if (!sink.created) {
    long status = 0;
    curl_easy_getinfo(sink.easy, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) {
      sink.refused_status = status;
      return 0;
    }
    if (!sink.create())
      return 0;
  }
  if (!write_all(sink.file.fd.get(), data, size * count)) {
    sink.write_error = std::strerror(errno);
    return 0;
  }
  return size * count;
}

bool is_connect_error(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
         code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_SSL_CONNECT_ERROR;
}

std::string request_error_reason(CURL* easy, CURLcode code, const char* detail) {
  char* effective = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
  const std::string host = effective != nullptr ? summarize_remote_host(effective) : "unknown-host";
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  const std::string message = curl_easy_strerror(code);
  std::vector<std::string> causes;
  if (detail[0] != '\0' && message != detail)
    causes.push_back(redact_urls(detail));
  long os_errno = 0;
  if (curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK && os_errno != 0)
    causes.push_back(redact_urls(std::strerror(static_cast<int>(os_errno))));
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
  http::CurlEasy easy = http::make_curl_easy();
  if (!easy)
    return fail(std::string("创建下载客户端失败: failed to create a curl handle"));
  CURL* handle = easy.get();
  const std::string host = summarize_remote_host(url);
  char detail[CURL_ERROR_SIZE];

  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, std::string(kAttachmentUserAgent).c_str());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, kRequestTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(kBufferSize));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  http::abort_on_shutdown(handle);

  for (int attempt = 1; attempt <= kAttachmentAttempts; ++attempt) {
    AttemptSink sink;
    sink.easy = handle;
    sink.target = target;
    detail[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    const CURLcode code = curl_easy_perform(handle);
    // An application on its way out tries no further.
    const bool last = attempt == kAttachmentAttempts || shutdown::requested();
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);

    if (sink.create_error) {
      emit(hooks, Level::Error,
           "[attachment-download] event=create-file-failed error=" + *sink.create_error);
      return fail("创建文件失败: " + *sink.create_error);
    }
    if (sink.created && (sink.write_error || code != CURLE_OK)) {
      std::string error = sink.write_error ? *sink.write_error : curl_easy_strerror(code);
      if (!sink.write_error && detail[0] != '\0' && error != detail)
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
      const std::string reason = request_error_reason(handle, code, detail);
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
