// Text helpers of the database module: quoted paths for logs, and the shared UTF-8 helpers.
#pragma once

#include "lumo/text.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::db {

using text::is_unicode_white_space;
using text::is_valid_utf8;
using text::next_code_point;
using text::trim_unicode;

// A text in double quotes with backslash escapes for quotes, backslashes and control characters,
// the way paths are written into log lines and error texts.
std::string quote(std::string_view text);
std::string quote(const std::filesystem::path& path);

}  // namespace lumo::db
