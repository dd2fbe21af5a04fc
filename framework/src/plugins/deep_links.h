#pragma once

#include <string>
#include <vector>

namespace lumo::framework::plugins {

// The arguments (argv[0] excluded) that are URLs of one of `schemes` (lower-case names, compared
// without case), in order.
std::vector<std::string> deep_link_urls(const std::vector<std::string>& args,
                                        const std::vector<std::string>& schemes);

}  // namespace lumo::framework::plugins
