// The extension rules of file names, as the download and upload code reads them.
#pragma once

#include <optional>
#include <string_view>

namespace lumo {

// The last extension of a file name without its dot: "gz" for "a.tar.gz", none for "README",
// ".png" and "..", "" for "name.".
[[nodiscard]] std::optional<std::string_view> file_extension(std::string_view file_name);

// The file name without its last extension ("a.tar" for "a.tar.gz", ".png" for ".png").
[[nodiscard]] std::string_view file_stem(std::string_view file_name);

}  // namespace lumo
