/*
 * Downloads a URL into a temporary file beside the target and renames it over the target once the
 * data is flushed and closed, so a reader opening the target finds the old file or the new one.
 * write_downloaded_file_atomically drives curl one redirect hop at a time, while on_body writes
 * the bytes and notes in BodySink why it stopped. Those notes are examined before curl's own code,
 * because curl reports a stopped callback merely as a write error.
 */
#include "desktop_update/desktop_update_atomic_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "desktop_update/desktop_update_fd.h"
#include "desktop_update/desktop_update_names.h"
#include "http/http_curl.h"
#include "http/http_encoding.h"
#include "http/http_status.h"

namespace lumo::desktop_update {
namespace fs = std::filesystem;
namespace {

// Limits a whole request, and applies only when no stall limit was given.
constexpr long kTimeoutSeconds = 30;
constexpr long kMaxRedirects = 10;

std::string system_message(int error) {
  return std::strerror(error);
}

// Receives the body; the temporary file is created with the first bytes of a good answer.
struct BodySink {
  CURL* easy = nullptr;
  fs::path path;
  UniqueFd fd;
  // Set only after the exclusive open succeeded, so it also tells whether the temporary file is
  // ours to delete.
  bool created = false;
  // The HTTP status that made on_body refuse the body; 0 means none did.
  long refused_status = 0;
  std::optional<std::string> create_error;
  std::optional<std::string> write_error;

  bool create() {
    // O_EXCL makes the open fail if anything, even a symbolic link, already stands at the path, so
    // bytes never go into a file this download did not create.
    const int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (raw < 0) {
      create_error = system_message(errno);
      return false;
    }
    fd.reset(raw);
    created = true;
    return true;
  }
};

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Curl calls this for each chunk. Returning anything but size * count aborts the transfer, so a
// refusal returns 0 after its reason is stored. The status is checked only until the file exists;
// later chunks go straight to the write.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<BodySink*>(user);
  if (!sink.created) {
    long status = 0;
    curl_easy_getinfo(sink.easy, CURLINFO_RESPONSE_CODE, &status);
    // A redirect's own body is not the file.
    if (is_redirect(status))
      return size * count;
    if (status >= 400) {
      sink.refused_status = status;
      return 0;
    }
    if (!sink.create())
      return 0;
  }
  if (!write_all(sink.fd.get(), data, size * count)) {
    sink.write_error = system_message(errno);
    return 0;
  }
  return size * count;
}

std::string curl_message(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  // The detail buffer is empty when curl had nothing to add, and repeating an identical text would
  // be noise.
  if (detail[0] != '\0' && text != detail)
    text += std::string(" (") + detail + ")";
  return text;
}

}  // namespace

// A write may take only part of the data: if 4 of 10 bytes go out, the loop continues with the
// other 6. A call interrupted by a signal is retried. On false, errno still holds the reason, and
// on_body reads it straight away.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The file shares the target's directory, which keeps the final rename within one directory.
// "app.tar.gz" gives "app.tar.gz.download"; "setup" and "setup." have no usable extension and give
// "setup.tmp.download".
fs::path temporary_download_path(const fs::path& target) {
  const std::string name = target.filename().string();
  const auto extension = file_extension(name);
  const std::string filled = extension && !extension->empty() && http::is_valid_utf8(*extension)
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
  // A leftover from an earlier run would make the exclusive open fail. symlink_status does not
  // follow links, so a dangling one is found and removed as well.
  if (fs::exists(fs::symlink_status(temporary, error))) {
    fs::remove(temporary, error);
    if (error)
      return fail("清理临时更新包失败：" + error.message());
  }

  http::CurlEasy easy = http::make_curl_easy();
  if (!easy)
    return fail(std::string("下载安装包失败：failed to create a curl handle"));
  CURL* handle = easy.get();
  char detail[CURL_ERROR_SIZE];
  detail[0] = '\0';
  BodySink sink;
  sink.easy = handle;
  sink.path = temporary;
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
  // Keeps curl from using signals for timeouts, which matters in a process with several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, so that every hop is checked before it is contacted.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // With a stall limit the total time is unbounded: at 20, for example, the transfer ends only if
  // connecting takes over 20 seconds or the speed stays below 1 byte per second for 20 seconds.
  if (options.stall_seconds > 0) {
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, options.stall_seconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
  } else {
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTimeoutSeconds);
  }
  // Curl keeps only the pointer to this list, so it must live until the last transfer is done.
  http::CurlSlist resolve;
  for (const auto& entry : options.resolve) {
    if (!http::append_header_line(resolve, entry))
      return fail(std::string("下载安装包失败：out of memory"));
  }
  if (resolve)
    curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.get());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  http::abort_on_shutdown(handle);

  std::string hop = url;
  CURLcode code = CURLE_OK;
  for (long redirects = 0;; ++redirects) {
    // Returning directly is fine here: a created file ends the loop, so there is none to remove
    // when a later hop is refused.
    if (options.check_url) {
      if (auto allowed = options.check_url(hop); !allowed)
        return fail(std::move(allowed.error()));
    }
    curl_easy_setopt(handle, CURLOPT_URL, hop.c_str());
    code = curl_easy_perform(handle);
    long hop_status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &hop_status);
    // Curl supplies the target already resolved to an absolute URL, or null when the answer named
    // none.
    char* location = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
    if (code != CURLE_OK || sink.created || !is_redirect(hop_status) || location == nullptr)
      break;
    // Ten redirects are followed, which means up to eleven requests; a redirect in the eleventh
    // answer is the error.
    if (redirects == kMaxRedirects) {
      code = CURLE_TOO_MANY_REDIRECTS;
      break;
    }
    // The string belongs to the curl handle, so it is copied before the next transfer.
    hop = location;
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);

  // Anything that goes wrong from here on takes our own temporary file away again.
  const auto discard = [&](std::string text) -> Result<void> {
    // The descriptor is closed before the file is removed. If creation failed, whatever stands at
    // the path belongs to someone else and is left alone.
    sink.fd.reset();
    if (sink.created) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
    }
    return fail(std::move(text));
  };

  // The second condition catches an error answer with an empty body, for which on_body never ran.
  if (sink.refused_status != 0 || (code == CURLE_OK && status >= 400))
    return discard("下载安装包失败：HTTP status " +
                   http::status_with_reason(sink.refused_status ? sink.refused_status : status));
  if (sink.create_error)
    return discard("创建安装包文件失败：" + *sink.create_error);
  if (sink.write_error)
    return discard("写入安装包失败：" + *sink.write_error);
  if (code != CURLE_OK) {
    if (sink.created)
      return discard("写入安装包失败：" + curl_message(code, detail));
    return discard("下载安装包失败：" + curl_message(code, detail));
  }
  // An empty body never reached the sink.
  if (!sink.created && !sink.create())
    return discard("创建安装包文件失败：" + *sink.create_error);

  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // pointing at incomplete content.
  if (::fsync(sink.fd.get()) != 0)
    return discard("刷新更新包失败：" + system_message(errno));
  // Closing can still report a delayed write error, so its result is checked before the target is
  // replaced.
  if (sink.fd.close() != 0)
    return discard("写入安装包失败：" + system_message(errno));

  if (::rename(temporary.c_str(), target.c_str()) != 0)
    return discard("保存更新包失败：" + system_message(errno));
  return {};
}

}  // namespace lumo::desktop_update
