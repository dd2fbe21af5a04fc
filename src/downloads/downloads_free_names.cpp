/*
 * Chooses names for new downloads, creates their files without overwriting anything, and shortens
 * URLs for log lines. dedupe_download_path looks for a free name early, while
 * create_new_download_file settles the matter when the file is opened; both number names through
 * numbered_download_path.
 */
#include "downloads/downloads_free_names.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "downloads/downloads_file_names.h"
#include "lumo/file_name.h"
#include "lumo/text.h"

namespace lumo::downloads {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxNumberedNames = 999;

// Looks at the link itself, so a symlink whose target is missing still counts as taken.
bool something_at(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Characters that usually follow a URL inside a message, such as a closing quote or bracket.
bool ends_url(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '"' ||
         c == '\'' || c == ')' || c == ',' || c == ';';
}

}  // namespace

std::string infer_filename_from_url(std::string_view url) {
  std::string_view rest = url.substr(0, url.find_first_of("?#"));
  if (const auto slash = rest.rfind('/'); slash != std::string_view::npos)
    rest.remove_prefix(slash + 1);
  const std::string_view segment = text::trim_unicode(rest);
  if (segment.empty())
    return "attachment.bin";
  // Percent escapes are not decoded here: "a%20b.pdf" keeps its "%20".
  return sanitize_download_filename(std::string(segment), "attachment.bin");
}

std::string sanitize_download_filename(const std::optional<std::string>& preferred,
                                       std::string_view fallback) {
  std::string_view source = fallback;
  if (preferred) {
    const std::string_view trimmed = text::trim_unicode(*preferred);
    if (!trimmed.empty())
      source = trimmed;
  }
  const std::string replaced = replace_forbidden_chars(source);
  const std::string_view cleaned = trim_chars(replaced, ". ");
  // The fallback is returned as it is, so callers must pass one that is already a valid file name.
  if (cleaned.empty())
    return std::string(fallback);
  return std::string(cleaned);
}

// "report.pdf" with n = 2 becomes "report (2).pdf". A stem that is not UTF-8 is replaced by
// "attachment", and such an extension is dropped.
fs::path numbered_download_path(const fs::path& path, int n) {
  const std::string name = path.filename().string();
  std::string stem(file_stem(name));
  if (stem.empty() || !text::is_valid_utf8(stem))
    stem = "attachment";
  const auto extension = file_extension(name);
  std::string numbered = stem + " (" + std::to_string(n) + ")";
  if (extension && !extension->empty() && text::is_valid_utf8(*extension)) {
    numbered += '.';
    numbered += *extension;
  }
  return path.parent_path() / numbered;
}

fs::path dedupe_download_path(const fs::path& path) {
  if (!something_at(path))
    return path;
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    fs::path candidate = numbered_download_path(path, n);
    if (!something_at(candidate))
      return candidate;
  }
  // With all numbers taken the original path goes back, and creating the file then reports the
  // failure.
  return path;
}

Result<NewFile> create_new_download_file(const fs::path& path) {
  for (int n = 0; n <= kMaxNumberedNames; ++n) {
    fs::path candidate = n == 0 ? path : numbered_download_path(path, n);
    // O_EXCL makes the check and the creation one step, so an existing file is never opened or cut
    // short. If "a (1).pdf" was chosen and then taken, the next try is "a (1) (1).pdf".
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
      return NewFile{UniqueFd(fd), std::move(candidate)};
    if (errno != EEXIST)
      return fail(std::string(std::strerror(errno)));
  }
  return fail(std::string(std::strerror(EEXIST)));
}

// Keeps the port if there is one. The path is cut off first, so an "@" in it is not mistaken for
// the end of the user information.
std::string summarize_remote_host(std::string_view url) {
  std::string_view rest = url;
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos)
    rest.remove_prefix(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // User information ("user:password@") never reaches a log line.
  if (const auto at = rest.rfind('@'); at != std::string_view::npos)
    rest.remove_prefix(at + 1);
  if (rest.empty())
    return "unknown-host";
  return std::string(rest);
}

std::string redact_urls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto https = text.find("https://");
    const auto http = text.find("http://");
    // npos is the largest value, so min gives the earlier match, or npos when neither scheme is
    // found.
    const auto start = std::min(https, http);
    if (start == std::string_view::npos)
      break;
    const bool secure = start == https;
    out.append(text.substr(0, start));
    std::size_t end = start;
    // No character of the scheme ends a URL, so `end` lies beyond it and each round shortens the
    // text.
    while (end < text.size() && !ends_url(text[end]))
      ++end;
    out += secure ? "https://" : "http://";
    out += summarize_remote_host(text.substr(start, end - start));
    out += "/[redacted]";
    text.remove_prefix(end);
  }
  out.append(text);
  return out;
}

}  // namespace lumo::downloads
