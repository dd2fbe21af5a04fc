#include "native/window/widget_preference.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include "lumo/json.h"
#include "lumo/unique_fd.h"

namespace lumo::native::window {
namespace {

std::string system_error_text(int error) {
  return std::generic_category().message(error);
}

// Writes every byte to the descriptor; the errno of the failure otherwise.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

bool parse_widget_manually_hidden(std::string_view text) {
  const auto parsed = lumo::Json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object())
    return false;
  const auto member = parsed.find("manuallyHidden");
  return member != parsed.end() && member->is_boolean() && member->get<bool>();
}

bool read_widget_manually_hidden(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return false;
  // Unreadable counts as "not hidden".
  const auto text = read_whole_file(path);
  return text && parse_widget_manually_hidden(*text);
}

std::string serialize_widget_state(bool manually_hidden) {
  return lumo::Json{{"manuallyHidden", manually_hidden}}.dump();
}

Result<void> write_widget_state(const std::filesystem::path& path, bool manually_hidden) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error)
    return fail(error.message());
  const std::string bytes = serialize_widget_state(manually_hidden);
  std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX"));
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0)
    return fail(system_error_text(errno));
  int failure = write_all(fd, bytes);
  if (::close(fd) != 0 && failure == 0)
    failure = errno;
  if (failure == 0 && std::rename(temporary.c_str(), path.c_str()) != 0)
    failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return fail(system_error_text(failure));
  }
  return {};
}

Result<std::filesystem::path> widget_state_path(AppPort& app) {
  auto dir = app.config_dir();
  if (!dir)
    return fail(std::move(dir.error()));
  return *dir / kWidgetStateFileName;
}

bool is_widget_manually_hidden(AppPort& app) {
  auto path = widget_state_path(app);
  return path && read_widget_manually_hidden(*path);
}

Result<bool> apply_widget_manual_preference(AppPort& app, WidgetManualPreference change) {
  const bool current = is_widget_manually_hidden(app);
  if (change == WidgetManualPreference::Keep)
    return current;
  const bool target = change == WidgetManualPreference::Hidden;
  if (current == target)
    return target;
  auto path = widget_state_path(app);
  if (!path)
    return fail(std::move(path.error()));
  if (auto written = write_widget_state(*path, target); !written) {
    return fail(std::move(written.error()));
  }
  return target;
}

}  // namespace lumo::native::window
