/*
 * Fetches one remote attachment into a new file in the attachments folder and tries again after
 * failures that may pass. download_attachment_file picks a name and a free path, then hands over
 * to download_remote_attachment, which keeps the state of the whole download in a shared
 * RemoteDownload. run_attempt makes one try through attempt_download, then either calls done or
 * gives the pause hook a callback that holds the shared state until the next try. Within a try the
 * body passes through AttemptSink, whose own findings are looked at before curl's code, because a
 * sink that refuses bytes also makes the transfer fail.
 */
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
constexpr int kAttachmentMaxRedirects = 10;
constexpr long kBufferSize = 512 * 1024;

// Statuses that may pass by themselves: timeout, too many requests and server errors. Others, such
// as 404, end the download on the first attempt.
bool is_retried_status(long status) {
  return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

// Receives the body of one attempt; the file is created with the first bytes of a 2xx answer.
struct AttemptSink {
  // The name asked for; file.path holds the name really created, which may carry a number.
  fs::path target;
  NewFile file;
  bool created = false;
  // Status of a non-2xx answer that had a body; 0 means that take refused nothing.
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

  // The struct has no destructor that cleans up, so each failing exit after create() has to call
  // this. The created flag guards the removal: without a file of its own, the attempt must not
  // delete anything. It removes file.path, not target, since target may belong to somebody else.
  void remove_partial() {
    file.fd.reset();
    if (created) {
      std::error_code ignored;
      fs::remove(file.path, ignored);
    }
  }

  // Returning false stops the transfer, and one of refused_status, create_error or write_error
  // then says why. The status is checked before the file is created, so an error page never leaves
  // a file behind.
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
      // errno has to be read right after the failed write, before another call can change it.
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
  policy.max_redirects = kAttachmentMaxRedirects;
  policy.user_agent = std::string(kAttachmentUserAgent);
  policy.buffer_size = kBufferSize;
  return policy;
}

// Name resolution and the TLS handshake count as connecting too, so the log's connect=true means
// that no request got through.
bool is_connect_error(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
         code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_SSL_CONNECT_ERROR;
}

// Builds the one-line reason for a transfer that failed before a file was created. A timeout
// without an answer, for example, gives timeout=true connect=false status=none. The detail and
// system error texts are joined with " | " as the source, and texts that can contain a URL go
// through redact_urls because the line is both logged and shown to the caller.
std::string request_error_reason(const http::TransferReport& report) {
  const CURLcode code = report.code;
  const std::string host =
      report.effective_url.empty() ? "unknown-host" : summarize_remote_host(report.effective_url);
  const long status = report.status;
  const std::string message = curl_easy_strerror(code);
  std::vector<std::string> causes;
  // The detail is listed only if it says more than curl's standard text, which already stands
  // under detail=.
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

// What one attempt came to: the download's answer, or nothing when another attempt follows
// after `pause`.
struct Attempt {
  // A failure is an answer as well: an engaged optional holding an error ends the download, and
  // only an empty one asks for another attempt.
  std::optional<Result<fs::path>> answer;
  std::chrono::milliseconds pause{0};
};

Attempt answered(Result<fs::path> answer) {
  return Attempt{std::move(answer)};
}

// The wait grows with the attempt: 300 ms after the first, 600 ms after the second. The third is
// the last and never gets here.
Attempt retry_after(int attempt) {
  return Attempt{std::nullopt, std::chrono::milliseconds(300 * attempt)};
}

// Runs one transfer and sorts its result. The order of the checks matters: a failed create, a
// broken file, a refused status and then a plain transfer error, because the earlier cases can
// also show up as a curl error and would be reported wrongly further down.
Attempt attempt_download(http::Transfer& transfer, const std::string& url, const fs::path& target,
                         const std::string& host, int attempt,
                         const AttachmentDownloadHooks& hooks) {
  {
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

    // Not retried: a name that is merely taken was already handled by create_new_download_file, so
    // what remains is a fault of the folder or disk, or no numbered name left.
    if (sink.create_error) {
      emit(hooks, Level::Error,
           "[attachment-download] event=create-file-failed error=" + *sink.create_error);
      return answered(fail("创建文件失败: " + *sink.create_error));
    }
    // Covers a failed write and also a transfer that broke off after its first bytes, for instance
    // a timeout halfway. Both leave a partial file, which is removed before the retry so that the
    // next attempt can start again from the target name.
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
        return answered(fail("写入文件失败: " + error));
      return retry_after(attempt);
    }
    // A refusal shows in two ways: the sink saw body bytes with a bad status, or the answer had no
    // body, so the sink was never called and curl reported success.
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
        return answered(fail("下载失败，HTTP 状态码: " + shown));
      return retry_after(attempt);
    }
    // No file exists here, since a curl error after creation was handled above; there is nothing
    // to remove.
    if (code != CURLE_OK) {
      const std::string reason = request_error_reason(report);
      emit(hooks, Level::Warn,
           fmt::format("[attachment-download] event=request-failed attempt={} maxAttempts={} "
                       "host={} reason={}",
                       attempt, kAttachmentAttempts, host, reason));
      if (last)
        return answered(fail("下载失败: " + reason));
      return retry_after(attempt);
    }
    // A 2xx answer with an empty body never reached the sink.
    if (!sink.created && !sink.create()) {
      emit(hooks, Level::Error,
           "[attachment-download] event=create-file-failed error=" + *sink.create_error);
      return answered(fail("创建文件失败: " + *sink.create_error));
    }
    // Closing can still report a write error that the system had put off, so success is answered
    // only after it. A failed close is treated like a failed write.
    if (sink.file.fd.close() != 0) {
      const std::string error = std::strerror(errno);
      emit(hooks, Level::Warn,
           fmt::format("[attachment-download] event=write-file-failed attempt={} maxAttempts={} "
                       "host={} error={}",
                       attempt, kAttachmentAttempts, host, error));
      sink.remove_partial();
      if (last)
        return answered(fail("写入文件失败: " + error));
      return retry_after(attempt);
    }
    return answered(sink.file.path);
  }
}

// One download across its attempts; whoever holds it runs the next attempt.
struct RemoteDownload {
  RemoteDownload(std::string from, fs::path to, AttachmentDownloadHooks with,
                 std::function<void(Result<fs::path>)> then)
      : transfer(attachment_policy()),
        url(std::move(from)),
        target(std::move(to)),
        host(summarize_remote_host(url)),
        hooks(std::move(with)),
        done(std::move(then)) {}

  http::Transfer transfer;
  // Must stay declared before host: members are initialised in declaration order, and host is
  // computed from this one.
  std::string url;
  fs::path target;
  std::string host;
  AttachmentDownloadHooks hooks;
  std::function<void(Result<fs::path>)> done;
  int attempt = 0;
};

// Numbers attempts from 1. Without a pause hook it calls itself, at most kAttachmentAttempts deep,
// as the last attempt always brings an answer. With a hook it returns at once, and done is called
// only if the hook runs the callback.
void run_attempt(const std::shared_ptr<RemoteDownload>& download) {
  const int attempt = ++download->attempt;
  Attempt outcome = attempt_download(download->transfer, download->url, download->target,
                                     download->host, attempt, download->hooks);
  if (outcome.answer) {
    download->done(std::move(*outcome.answer));
    return;
  }
  if (!download->hooks.pause) {
    run_attempt(download);
    return;
  }
  download->hooks.pause(outcome.pause, [download] { run_attempt(download); });
}

}  // namespace

// done may run on the calling thread before this returns, as happens when the first attempt gives
// an answer.
void download_remote_attachment(const std::string& url, const fs::path& target,
                                const AttachmentDownloadHooks& hooks,
                                std::function<void(Result<fs::path>)> done) {
  auto download = std::make_shared<RemoteDownload>(url, target, hooks, std::move(done));
  if (!download->transfer.valid()) {
    download->done(fail(std::string("创建下载客户端失败: failed to create a curl handle")));
    return;
  }
  run_attempt(download);
}

void download_attachment_file(const std::string& url, const std::optional<std::string>& file_name,
                              const Result<fs::path>& downloads_dir,
                              const AttachmentDownloadHooks& hooks,
                              std::function<void(Result<std::string>)> done) {
  const std::string trimmed(text::trim_unicode(url));
  if (trimmed.empty()) {
    emit(hooks, Level::Warn, "[attachment-download] event=missing-url");
    done(fail(std::string("下载地址不可为空")));
    return;
  }
  // The name from the URL is the fallback, used when the given name is missing, blank or has
  // nothing left after cleaning.
  const std::string name = sanitize_download_filename(file_name, infer_filename_from_url(trimmed));
  emit(hooks, Level::Info,
       fmt::format("[attachment-download] event=start fileName={} urlLength={}", name,
                   trimmed.size()));
  if (!downloads_dir) {
    done(fail("获取下载目录失败: " + downloads_dir.error()));
    return;
  }
  const fs::path folder = attachments_dir(*downloads_dir);
  if (auto made = create_private_folder(*downloads_dir, folder); !made) {
    done(fail("创建下载目录失败: " + made.error()));
    return;
  }
  // Only a first choice: another program can take the name before the first bytes arrive. The
  // exclusive create in the sink decides, which is why the final name is read from the saved path
  // below.
  const fs::path target = dedupe_download_path(folder / name);
  download_remote_attachment(
      trimmed, target, hooks, [hooks, done = std::move(done)](Result<fs::path> saved) {
        if (!saved) {
          done(fail(std::move(saved.error())));
          return;
        }
        // This name is for the log line only; the caller gets the path.
        std::string saved_name = saved->filename().string();
        if (!text::is_valid_utf8(saved_name))
          saved_name = "attachment";
        std::string path = text::utf8_lossy(saved->string());
        emit(hooks, Level::Info,
             fmt::format("[attachment-download] event=success path={} fileName={}", path,
                         saved_name));
        done(std::move(path));
      });
}

}  // namespace lumo::downloads
