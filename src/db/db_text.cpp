/*
 * Both overloads share logging::quote_path, so texts and paths are escaped alike.
 */
#include "db/db_text.h"

#include "logging/log_commands.h"

#include <fmt/format.h>

namespace lumo::db {

std::string quote(std::string_view text) {
  return logging::quote_path(std::filesystem::path(std::string(text)));
}

std::string quote(const std::filesystem::path& path) {
  return logging::quote_path(path);
}

}  // namespace lumo::db
