// Downloads a URL into a file that appears under its final name only once it is complete.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lumo/result.h"

namespace lumo::downloads {

// "setup.dmg" -> "setup.dmg.download"; "README" -> "README.tmp.download".
[[nodiscard]] std::filesystem::path temporary_download_path(const std::filesystem::path& target);

struct DownloadOptions {
  // Asked about the first URL and every redirect target before anything is resolved or sent;
  // a failure ends the download with its text.
  std::function<Result<void>(const std::string& url)> check_url;
  // When set, the transfer ends once no byte has moved for this many seconds, however long it
  // takes in all; otherwise it ends after 30 s in all.
  long stall_seconds = 0;
  // Host overrides for curl's resolver ("host:port:address").
  std::vector<std::string> resolve;
};

// GETs `url` into the temporary path beside `target`, flushes it to disk and renames it over
// `target`. An existing target stays untouched until the new file is complete; the new file is
// created 0644 (before the file-mode mask) and never made executable. Blocking.
Result<void> write_downloaded_file_atomically(const std::string& url,
                                              const std::filesystem::path& target,
                                              const DownloadOptions& options = {});

}  // namespace lumo::downloads
