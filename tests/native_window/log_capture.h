// Installs the process logger into a fresh directory and reads back what it wrote.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logging/logging.h"

namespace lumo::native::window::testing {

// A directory removed with its content at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-window-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

class LogCapture {
 public:
  LogCapture() {
    (void)logging::setup_logger({.log_dir = m_dir.path(),
                                 .product_name = "LumoTest",
                                 .level = logging::Level::Info,
                                 .console = false,
                                 .clock = {}});
  }
  ~LogCapture() { logging::install(nullptr); }

  // Every line written so far, whole: "[date][time][target][LEVEL] message".
  [[nodiscard]] std::vector<std::string> lines() const {
    std::ifstream in(m_dir.path() / "app.log");
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
      out.push_back(line);
    return out;
  }
  // The messages (the text after "[target][LEVEL] ") of every line written so far.
  [[nodiscard]] std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (auto& line : lines()) {
      // The first "] " ends the prefix.
      const auto end = line.find("] ");
      out.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return out;
  }
  // The messages that begin with `prefix`.
  [[nodiscard]] std::vector<std::string> with_prefix(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& message : messages()) {
      if (message.rfind(prefix, 0) == 0)
        out.push_back(message);
    }
    return out;
  }

 private:
  TempDir m_dir;
};

}  // namespace lumo::native::window::testing
