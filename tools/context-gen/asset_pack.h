// Packing a directory of web assets: Brotli streams kept in the output folder, named by the
// SHA-256 of their source so that an unchanged file is never compressed twice.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "lumo/result.h"

namespace lumo::context_gen {

struct PackedAsset {
  std::string path;  // "/assets/app.js"
  std::filesystem::path compressed_file;
  std::size_t size = 0;
  std::size_t compressed_size = 0;
  std::vector<std::string> csp_script_hashes;  // HTML pages only
};

// Every regular file under `root`, sorted by path. Stale Brotli files in `store` are removed.
Result<std::vector<PackedAsset>> pack_assets(const std::filesystem::path& root,
                                             const std::filesystem::path& store);

// Writes `text` to `file` unless the file already holds exactly that text.
Result<void> write_if_changed(const std::filesystem::path& file, const std::string& text);

Result<std::string> read_file(const std::filesystem::path& file);

}  // namespace lumo::context_gen
