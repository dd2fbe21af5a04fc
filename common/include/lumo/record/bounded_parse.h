// Parsing JSON text that comes from outside (a page, a peer) within fixed bounds: the text's
// size is checked before any work, nesting is limited while parsing, and nothing recurses on
// the input. A key repeated in one object stays visible, so the reader can refuse it
// ("duplicate field `x`") instead of silently keeping one of the values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include "lumo/json.h"

#include "lumo/result.h"

namespace lumo::record {

struct ParseLimits {
  std::size_t max_bytes = 0;
  // Open objects and arrays at once; the outermost value counts as 1.
  std::size_t max_depth = 0;
  // How many leading path segments a repeated key keeps (object keys, array indices as text).
  std::size_t path_depth = 2;
};

// A key that appeared more than once in one object: the path to that object (at most
// `path_depth` segments from the outermost value) and the repeated name. One entry per
// (path, name).
struct RepeatedKey {
  std::vector<std::string> path;
  std::string name;
  bool operator==(const RepeatedKey&) const = default;
};

struct BoundedJson {
  lumo::Json value;  // a repeated key holds its last value
  std::vector<RepeatedKey> repeated;
};

// Errors: "JSON text of {n} bytes is over the limit of {max} bytes", "JSON nested deeper than
// {max} levels", "invalid JSON at byte {n}".
Result<BoundedJson> parse_bounded(std::string_view text, const ParseLimits& limits);

}  // namespace lumo::record
