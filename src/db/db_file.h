// Where an account's database file lives and how it is created.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lumo/result.h"

namespace lumo::db {

// The account part of a file name: the id trimmed of white space, every character other than an
// ASCII letter, digit, "-" or "_" replaced by one "_"; "default" when nothing is left.
std::string sanitize_account_id(std::string_view account_id);

// "lumo.db" without an account, else "lumo-<sanitised id>.db".
std::string database_file_name(std::optional<std::string_view> account_id);

// Creates `dir` and its missing parents, each new one readable by the owner only (0700): the
// database files below it hold the session token. Directories that already exist keep their
// mode. Fails with the system's error text.
Result<void> create_private_directories(const std::filesystem::path& dir);

// Makes sure the database file exists with mode 0600 before SQLite opens it; SQLite gives its
// journal the same mode. Fails with the system's error text.
Result<void> prepare_private_file(const std::filesystem::path& file);

}  // namespace lumo::db
