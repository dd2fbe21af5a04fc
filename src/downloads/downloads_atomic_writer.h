// Downloads a URL into a file that appears under its final name only once it is complete.
#pragma once

#include <filesystem>
#include <string>

#include "lumo/result.h"

namespace lumo::downloads {

// "setup.dmg" -> "setup.dmg.download"; "README" -> "README.tmp.download".
[[nodiscard]] std::filesystem::path temporary_download_path(const std::filesystem::path& target);

// GETs `url` into the temporary path beside `target`, flushes it to disk and renames it over
// `target`. An existing target stays untouched until the new file is complete; the new file is
// created 0644 (before the file-mode mask) and never made executable. Blocking.
Result<void> write_downloaded_file_atomically(const std::string& url,
                                              const std::filesystem::path& target);

}  // namespace lumo::downloads
