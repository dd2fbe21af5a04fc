// Name rules of "download_attachment_file" and "save_generated_file_to_downloads", the search
// for a free numbered name, and the host summary and URL redaction of the download log lines.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lumo/result.h"
#include "lumo/unique_fd.h"

namespace lumo::downloads {

// The URL's last path segment (query and fragment cut off, no percent-decoding), sanitised;
// "attachment.bin" when there is none.
[[nodiscard]] std::string infer_filename_from_url(std::string_view url);

// `preferred` trimmed of white space when present and not blank, else `fallback`; forbidden
// characters become "_", then leading and trailing dots and spaces go. Empty: `fallback`.
[[nodiscard]] std::string sanitize_download_filename(const std::optional<std::string>& preferred,
                                                     std::string_view fallback);

// "x (n).ext" for n >= 1 beside `path` ("x (n)" without an extension).
[[nodiscard]] std::filesystem::path numbered_download_path(const std::filesystem::path& path,
                                                           int n);

// `path` when nothing exists there, else the first free "x (n).ext" for n = 1..999. When all
// are taken the answer is `path` itself, which exclusive creation then refuses.
[[nodiscard]] std::filesystem::path dedupe_download_path(const std::filesystem::path& path);

struct NewFile {
  UniqueFd fd;
  std::filesystem::path path;
};

// Creates a file that did not exist (O_EXCL, mode 0666 before the file-mode mask), at `path`
// or, when something is there already, at the next free numbered name. Never opens an existing
// file. The error is the system's message.
Result<NewFile> create_new_download_file(const std::filesystem::path& path);

// The text after "://" up to the first "/", "?" or "#"; "unknown-host" when empty.
[[nodiscard]] std::string summarize_remote_host(std::string_view url);

// Every http(s) URL in `text` becomes "<scheme>://<host>/[redacted]".
[[nodiscard]] std::string redact_urls(std::string_view text);

}  // namespace lumo::downloads
