// The embedded web assets: the front end's build output, Brotli-compressed and compiled into the
// executable behind a perfect-hash lookup, plus the content security policy of its pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/result.h"

namespace lumo::framework {

// One embedded file. Everything points into static data of the generated code.
struct AssetEntry {
  std::string_view path;               // begins with "/"
  const std::uint8_t* data = nullptr;  // Brotli stream
  std::size_t compressed_size = 0;
  std::size_t size = 0;  // decompressed
  // For an HTML page: 'sha256-...' sources of its inline scripts.
  std::span<const std::string_view> csp_script_hashes;
};

struct AssetTable {
  std::span<const AssetEntry> entries;
  // Exact-path lookup (a perfect hash in generated tables). When absent, entries are searched
  // in order.
  const AssetEntry* (*lookup)(std::string_view path) = nullptr;
};

struct Asset {
  std::vector<std::uint8_t> bytes;
  std::string mime;
  bool is_html = false;
  std::vector<std::string> csp_script_hashes;
  std::string path;  // the entry that answered
};

// The entry for a request path, after the fallback chain: the path itself; path + ".html";
// path + "/index.html"; then "/index.html". The path may come as a URI path: percent escapes
// are decoded, a query or fragment is dropped, a missing leading "/" is added. Null only when
// not even "/index.html" exists.
const AssetEntry* resolve_asset(const AssetTable& table, std::string_view path);
// The exact entry, or null.
const AssetEntry* exact_asset(const AssetTable& table, std::string_view path);

// resolve_asset(), decompressed, with its MIME type. Empty when nothing answers or the entry's
// data does not decompress to its recorded size.
std::optional<Asset> find_asset(const AssetTable& table, std::string_view path);
// One entry, decompressed, with its MIME type; empty when its data does not decompress.
std::optional<Asset> load_asset(const AssetEntry& entry);

Result<std::vector<std::uint8_t>> decompress_asset(const AssetEntry& entry);

// MIME type from the extension (case-insensitive); "application/octet-stream" when unknown.
std::string_view mime_type_for(std::string_view path);

// Content security policy: directives in order, each with its sources.
struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
  bool operator==(const CspDirective&) const = default;
};
using Csp = std::vector<CspDirective>;

// "default-src 'self'; script-src 'self' ..." (directives joined by "; ").
std::string csp_text(const Csp& csp);
// Parses a policy text back into directives (empty directives are dropped).
Csp parse_csp(std::string_view text);
// Adds sources to a directive, keeping order and skipping sources already there. A directive
// that is missing is appended; a missing script-src starts from default-src's sources so that
// adding hashes does not change what else may load.
void csp_add_sources(Csp& csp, std::string_view directive, const std::vector<std::string>& sources);
// The policy of one HTML page: the base policy with the framework's and plugins' init-script
// hashes and the page's inline-script hashes appended to script-src, and "frame-ancestors
// 'self'" unless the base policy names its own frame-ancestors: no other origin may frame an
// application page.
std::string page_csp(const Csp& base, const std::vector<std::string>& init_script_hashes,
                     const std::vector<std::string>& page_script_hashes);
// The CSP hash source of a script's text: "'sha256-<base64>'".
std::string csp_hash_source(std::string_view script);

}  // namespace lumo::framework
