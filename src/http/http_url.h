// URL text as a browser's fetch sends it.
#pragma once

#include <string>
#include <string_view>

namespace lumo::http {

// The WHATWG serialisation of an http(s) URL's text before it is parsed: leading and trailing C0
// controls and spaces dropped, tabs and line breaks removed, "\" read as "/" before the query, and
// every space, control and non-ASCII byte percent-encoded with the set of the part it stands in
// (path, query or fragment; the query also encodes "'"). Existing escapes are kept as they are;
// the authority is left to the URL parser (which writes a non-ASCII host as Punycode).
[[nodiscard]] std::string whatwg_url_text(std::string_view text);

}  // namespace lumo::http
