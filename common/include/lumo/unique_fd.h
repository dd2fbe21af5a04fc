// An owned POSIX file descriptor.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace lumo {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other)
      reset(std::exchange(other.m_fd, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const { return m_fd; }
  [[nodiscard]] bool valid() const { return m_fd >= 0; }
  void reset(int fd = -1) {
    if (m_fd >= 0)
      ::close(m_fd);
    m_fd = fd;
  }
  // Closes now and reports close(2)'s answer (0, or -1 with errno set).
  int close() { return ::close(std::exchange(m_fd, -1)); }

 private:
  int m_fd = -1;
};

// Writes all of [data, data + size), retrying short writes and EINTR; false with errno set.
bool write_all(int fd, const char* data, std::size_t size);

// The whole content of a file, read through a close-on-exec descriptor (a stream opened by the
// standard library is not, and a program started meanwhile would keep it); nothing when it
// cannot be opened or read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace lumo
