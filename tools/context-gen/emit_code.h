// The C++ sources of a generated context: the gperf key file and the context translation unit.
#pragma once

#include <string>
#include <vector>

#include "asset_pack.h"

namespace lumo::context_gen {

// gperf input mapping each asset path to its index. Empty text when there are no assets.
std::string gperf_keys(const std::vector<PackedAsset>& assets);

// The C++ source of lumo_generated_context(): the Brotli streams pulled in with .incbin, the
// entry table, the lookup and the compiled-in configuration text `sources_json`.
Result<std::string> context_source(const std::vector<PackedAsset>& assets,
                                   const std::string& symbol_prefix,
                                   const std::string& sources_json, bool development, bool dev_csp);

// C string literal of arbitrary bytes.
std::string c_string(const std::string& text);

}  // namespace lumo::context_gen
