/*
 * Turns an account id into a database file name and prepares the private directory and file before
 * the database is opened. The naming half only works on text; the other half changes the file
 * system and passes on the system's error text.
 */
#include "db/db_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "db/db_text.h"

namespace lumo::db {
namespace {

bool is_name_character(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string errno_text(int error) {
  return std::strerror(error);
}

}  // namespace

std::string sanitize_account_id(std::string_view account_id) {
  const std::string_view trimmed = trim_unicode(account_id);
  if (trimmed.empty())
    return "default";
  std::string out;
  out.reserve(trimmed.size());
  std::size_t offset = 0;
  while (offset < trimmed.size()) {
    const auto c = next_code_point(trimmed, offset);
    // One code point gives one character, whatever its length in bytes: "Ab é" becomes "Ab__".
    out.push_back(c && is_name_character(*c) ? static_cast<char>(*c) : '_');
  }
  return out;
}

std::string database_file_name(std::optional<std::string_view> account_id) {
  if (!account_id)
    return "lumo.db";
  // An id of nothing but white space gives "lumo-default.db", not "lumo.db".
  return "lumo-" + sanitize_account_id(*account_id) + ".db";
}

Result<void> create_private_directories(const std::filesystem::path& dir) {
  if (dir.empty())
    return fail(std::string("empty directory path"));
  // Walk down from the first missing ancestor so that every directory made here is 0700.
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  for (auto current = dir.lexically_normal(); !current.empty();) {
    if (std::filesystem::exists(current, error))
      break;
    missing.push_back(current);
    auto parent = current.parent_path();
    if (parent == current)
      break;
    current = std::move(parent);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted: another process may have made the directory meanwhile, and "a/b/" is
    // listed twice, as "a/b/" and "a/b".
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
      return fail(errno_text(errno));
  }
  // The walk above also stops at an existing plain file; this check turns that into ENOTDIR.
  if (!std::filesystem::is_directory(dir, error))
    return fail(error ? error.message() : errno_text(ENOTDIR));
  return {};
}

Result<void> prepare_private_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return fail(errno_text(errno));
  // The mode given to open() counts only for a new file, so an existing one is narrowed here.
  const int rc = ::fchmod(fd, 0600);
  // close() may overwrite errno.
  const int saved = errno;
  ::close(fd);
  if (rc != 0)
    return fail(errno_text(saved));
  return {};
}

}  // namespace lumo::db
