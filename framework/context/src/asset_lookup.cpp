// Finding an embedded asset for a request path and unpacking it.
#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "lumo/framework/assets.h"
#include "lumo/text.h"

namespace lumo::framework {
namespace {

// The table key of a request path: without query and fragment, percent escapes decoded (a
// broken escape stays as it is), with a leading '/'.
std::string normalize(std::string_view path) {
  // The cut comes before decoding, so an escaped question mark stays part of the name:
  // "/a%3Fb?x=1" becomes "/a?b". Without either character the whole path is kept.
  path = path.substr(0, path.find_first_of("?#"));
  std::string out = text::percent_decode(path);
  // An empty path becomes "/" here.
  if (!out.starts_with('/'))
    out.insert(out.begin(), '/');
  return out;
}

// A lookup function, when the table has one, is used alone; the entries are scanned only without
// it. A null answer means the key is not there.
const AssetEntry* exact(const AssetTable& table, std::string_view key) {
  if (table.lookup != nullptr)
    return table.lookup(key);
  for (const auto& entry : table.entries) {
    if (entry.path == key)
      return &entry;
  }
  return nullptr;
}

}  // namespace

// Tries the normalized path and nothing else, so unlike resolve_asset it can tell that an asset is
// missing.
const AssetEntry* exact_asset(const AssetTable& table, std::string_view path) {
  return exact(table, normalize(path));
}

// For "/docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and last "/index.html".
// An unknown path, even one like "/x.png", therefore yields the main page, and null comes back
// only when the table lacks that too.
const AssetEntry* resolve_asset(const AssetTable& table, std::string_view path) {
  const std::string key = normalize(path);
  if (const auto* entry = exact(table, key))
    return entry;
  if (const auto* entry = exact(table, key + ".html"))
    return entry;
  const std::string index = key.ends_with('/') ? key + "index.html" : key + "/index.html";
  if (const auto* entry = exact(table, index))
    return entry;
  return exact(table, "/index.html");
}

Result<std::vector<std::uint8_t>> decompress_asset(const AssetEntry& entry) {
  std::vector<std::uint8_t> out(entry.size);
  // Goes in as the room available in the buffer and comes back as the number of bytes written.
  std::size_t decoded = entry.size;
  // An empty input is not a valid Brotli stream, so an empty asset must not reach the decoder.
  if (entry.size == 0 && entry.compressed_size == 0)
    return out;
  const auto status =
      BrotliDecoderDecompress(entry.compressed_size, entry.data, &decoded, out.data());
  if (status != BROTLI_DECODER_RESULT_SUCCESS)
    return fail("asset " + std::string(entry.path) + " does not decompress");
  // Output longer than the recorded size already fails in the decoder, because the buffer is too
  // small; this catches output that is shorter.
  if (decoded != entry.size)
    return fail("asset " + std::string(entry.path) + " decompresses to " + std::to_string(decoded) +
                " bytes, expected " + std::to_string(entry.size));
  return out;
}

// The reason for a failed decompression is dropped here, so callers of find_asset see a damaged
// asset and a missing one alike.
std::optional<Asset> load_asset(const AssetEntry& entry) {
  auto bytes = decompress_asset(entry);
  if (!bytes)
    return std::nullopt;
  Asset asset;
  asset.bytes = std::move(*bytes);
  // The type follows the entry found and not the request, so "/docs" answered by "/docs.html" is
  // text/html. is_html relies on this being set first.
  asset.mime = std::string(mime_type_for(entry.path));
  asset.is_html = asset.mime == "text/html";
  asset.csp_script_hashes.assign(entry.csp_script_hashes.begin(), entry.csp_script_hashes.end());
  asset.path = std::string(entry.path);
  return asset;
}

std::optional<Asset> find_asset(const AssetTable& table, std::string_view path) {
  const AssetEntry* entry = resolve_asset(table, path);
  if (entry == nullptr)
    return std::nullopt;
  return load_asset(*entry);
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},       {"htm", "text/html"},     {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},      {"json", "application/json"},
      {"map", "application/json"}, {"png", "image/png"},     {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},      {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},
      {"webp", "image/webp"},      {"gif", "image/gif"},     {"wasm", "application/wasm"},
      {"mp3", "audio/mpeg"},       {"md", "text/markdown"},  {"txt", "text/plain"},
      {"woff", "font/woff"},       {"woff2", "font/woff2"},
  };
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Only the last path part is searched, so "/v1.2/readme" has no extension. A name whose only dot
  // comes first, such as ".html", counts as having none either.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return "application/octet-stream";
  std::string extension(name.substr(dot + 1));
  // The table holds lower-case extensions, so "PNG" must be lowered to match. Taking an unsigned
  // char matters because tolower is undefined for negative values.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [ext, mime] : kTypes) {
    if (ext == extension)
      return mime;
  }
  return "application/octet-stream";
}

}  // namespace lumo::framework
