// Inline scripts of an HTML page, for the hashes of its content security policy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumo::context_gen {

// The text of every <script> element without a src attribute, in document order. Comments are
// skipped; empty scripts are left out (they run nothing).
std::vector<std::string> inline_scripts(std::string_view html);

}  // namespace lumo::context_gen
