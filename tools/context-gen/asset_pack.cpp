/*
 * Packs a directory tree into a store of brotli files and returns one record per asset, sorted by
 * path. Each stored file is named after the SHA-256 of the uncompressed bytes, so equal assets
 * share one file and unchanged ones are not compressed again. Stored files that no asset needs are
 * removed at the end, so a store must belong to a single tree. Errors come back as results, and a
 * failed asset ends the run before that removal.
 */
#include "asset_pack.h"

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "inline_scripts.h"
#include "lumo/framework/assets.h"

namespace lumo::context_gen {
namespace fs = std::filesystem;

namespace {

std::string sha256_hex(const std::string& bytes) {
  gchar* hex = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  // GLib allocates the hex string, so it is copied and then freed here.
  std::string out(hex);
  g_free(hex);
  return out;
}

Result<std::string> compress(const std::string& bytes) {
  // Large files (the WebAssembly cores) get a faster level; they still shrink well.
  const int quality = bytes.size() > 8 * 1024 * 1024 ? 9 : BROTLI_MAX_QUALITY;
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  if (out.empty())
    out.resize(16);
  // Goes in as the room available and comes back as the length written, to which the buffer is
  // then cut.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return fail(std::string("brotli compression failed"));
  out.resize(size);
  return out;
}

}  // namespace

Result<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return fail("cannot read " + file.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad())
    return fail("cannot read " + file.string());
  return buffer.str();
}

// Equal content is left untouched, which keeps the file's timestamp. Otherwise the text goes to a
// temporary file in the same directory, and the rename puts it in place in one step.
Result<void> write_if_changed(const fs::path& file, const std::string& text) {
  if (auto existing = read_file(file); existing && *existing == text)
    return {};
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  const fs::path temporary = file.string() + ".tmp";
  {
    // The block closes the stream, and so flushes it, before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out)
      return fail("cannot write " + temporary.string());
  }
  fs::rename(temporary, file, error);
  if (error)
    return fail("cannot write " + file.string() + ": " + error.message());
  return {};
}

Result<std::vector<PackedAsset>> pack_assets(const fs::path& root, const fs::path& store) {
  std::error_code error;
  if (!fs::is_directory(root, error))
    return fail("asset directory " + root.string() + " does not exist");
  fs::create_directories(store, error);
  if (error)
    return fail("cannot create " + store.string() + ": " + error.message());

  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file())
      files.push_back(it->path());
  }
  if (error)
    return fail("cannot list " + root.string() + ": " + error.message());

  std::vector<PackedAsset> out;
  std::set<std::string> kept;
  for (const auto& file : files) {
    PackedAsset asset;
    asset.path = "/" + fs::relative(file, root).generic_string();
    auto bytes = read_file(file);
    if (!bytes)
      return fail(bytes.error());
    asset.size = bytes->size();
    const std::string name = sha256_hex(*bytes) + ".br";
    asset.compressed_file = store / name;
    kept.insert(name);
    // The name depends on the input alone, so after a change to the compression settings existing
    // files stay as they are until the store is emptied.
    if (!fs::exists(asset.compressed_file)) {
      auto packed = compress(*bytes);
      if (!packed)
        return fail(asset.path + ": " + packed.error());
      if (auto written = write_if_changed(asset.compressed_file, *packed); !written)
        return fail(written.error());
    }
    // Read from disk because a reused file was not compressed in this run.
    asset.compressed_size = fs::file_size(asset.compressed_file, error);
    if (error)
      return fail("cannot read " + asset.compressed_file.string());
    if (framework::mime_type_for(asset.path) == "text/html") {
      // The hashes are taken from the uncompressed page, since a browser checks scripts after
      // decoding.
      for (const auto& script : inline_scripts(*bytes))
        asset.csp_script_hashes.push_back(framework::csp_hash_source(script));
    }
    out.push_back(std::move(asset));
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(out.begin(), out.end(),
            [](const PackedAsset& a, const PackedAsset& b) { return a.path < b.path; });

  for (const auto& entry : fs::directory_iterator(store, error)) {
    const auto name = entry.path().filename().string();
    if (name.ends_with(".br") && !kept.contains(name))
      fs::remove(entry.path(), error);
  }
  return out;
}

}  // namespace lumo::context_gen
