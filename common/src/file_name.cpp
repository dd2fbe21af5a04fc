#include "lumo/file_name.h"

namespace lumo {

std::optional<std::string_view> file_extension(std::string_view file_name) {
  if (file_name == "..")
    return std::nullopt;
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return std::nullopt;
  return file_name.substr(dot + 1);
}

std::string_view file_stem(std::string_view file_name) {
  if (file_name == "..")
    return file_name;
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return file_name;
  return file_name.substr(0, dot);
}

}  // namespace lumo
