/*
 * Writes a whole buffer to a descriptor and reads a whole file into a string, restarting calls
 * that a signal interrupted.
 */
#include "lumo/unique_fd.h"

#include <fcntl.h>

#include <array>
#include <cerrno>

namespace lumo {

// write may take fewer bytes than asked, so pointer and size advance by what it took. On false,
// part of the data may already be written.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// An error midway discards what was gathered; an empty file gives an empty string.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid())
    return std::nullopt;
  std::string content;
  std::array<char, 16 * 1024> buffer{};
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return std::nullopt;
    }
    if (count == 0)
      return content;
    content.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

}  // namespace lumo
