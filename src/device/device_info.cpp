#include "device/device_info.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "device/command_output.h"
#include "lumo/record/reader.h"
#include "lumo/text.h"
#include "lumo/unique_fd.h"

namespace lumo::device {
namespace {

// The pretty host name, written by hostnamed. Read directly when hostnamectl is missing
// (no systemd) or cannot reach hostnamed.
constexpr const char* kMachineInfoPath = "/etc/machine-info";
constexpr const char* kOsReleasePath = "/etc/os-release";
// Where os-release lives when /etc carries no copy of its own.
constexpr const char* kVendorOsReleasePath = "/usr/lib/os-release";
constexpr const char* kMachineIdPath = "/etc/machine-id";

// A non-blank value of a file, decoded and trimmed.
std::optional<std::string> meaningful(std::optional<std::string> raw) {
  if (!raw)
    return std::nullopt;
  const std::string decoded = text::utf8_lossy(*raw);
  const std::string_view trimmed = text::trim_unicode(decoded);
  if (trimmed.empty())
    return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> file_value(const DeviceSources& sources, const char* path,
                                      std::string_view key) {
  const auto text = sources.read_file(path);
  if (!text)
    return std::nullopt;
  return meaningful(env_file_value(*text, key));
}

std::string device_name(const DeviceSources& sources) {
  if (auto pretty = sources.run_tool("hostnamectl", {"--pretty"}))
    return std::move(*pretty);
  if (auto pretty = file_value(sources, kMachineInfoPath, "PRETTY_HOSTNAME"))
    return std::move(*pretty);
  // HOSTNAME is taken as it stands, blanks included, as long as it is not blank.
  if (auto env = sources.env("HOSTNAME");
      env && text::is_valid_utf8(*env) && !text::trim_unicode(*env).empty())
    return std::move(*env);
  if (auto host = sources.run_tool("hostname", {}))
    return std::move(*host);
  return std::string(kFallbackDeviceName);
}

std::string device_type(const DeviceSources& sources) {
  auto text = sources.read_file(kOsReleasePath);
  if (!text)
    text = sources.read_file(kVendorOsReleasePath);
  std::optional<std::string> version;
  if (text)
    version = meaningful(env_file_value(*text, "VERSION_ID"));
  return "Linux " + version.value_or("unknown");
}

// machine-id(5): 32 hexadecimal digits on one line. Anything else ("uninitialized" during the
// first boot, an empty file) is not an identifier.
std::string unique_id(const DeviceSources& sources) {
  const auto id = meaningful(sources.read_file(kMachineIdPath));
  if (!id || id->size() != 32)
    return "";
  for (const char c : *id) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex)
      return "";
  }
  return *id;
}

std::string unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    return std::string(value.substr(1, value.size() - 2));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Inside double quotes a backslash escapes ", \, ` and $; before anything else it stays.
      if (value[i] == '\\' && i + 1 < value.size()) {
        const char next = value[i + 1];
        if (next == '"' || next == '\\' || next == '`' || next == '$') {
          out.push_back(next);
          ++i;
          continue;
        }
      }
      out.push_back(value[i]);
    }
    return out;
  }
  return std::string(value);
}

std::string_view trim_ascii(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

lumo::Json to_json(const DesktopDeviceInfo& info) {
  lumo::Json out;
  out["deviceName"] = info.device_name;
  out["deviceType"] = info.device_type;
  out["osType"] = info.os_type;
  out["uniqueId"] = info.unique_id;
  return out;
}

Result<DesktopDeviceInfo> device_info_from_json(const lumo::Json& value) {
  record::RecordReader r(value, "DesktopDeviceInfo",
                         {"deviceName", "deviceType", "osType", "uniqueId"});
  DesktopDeviceInfo info{r.field<std::string>("deviceName"), r.field<std::string>("deviceType"),
                         r.field<std::string>("osType"), r.field<std::string>("uniqueId")};
  if (auto done = r.finish(); !done)
    return fail(done.error());
  return info;
}

std::optional<std::string> env_file_value(std::string_view text, std::string_view key) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const auto feed = text.find('\n');
    const std::string_view line = trim_ascii(text.substr(0, feed));
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    if (line.empty() || line.front() == '#')
      continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || trim_ascii(line.substr(0, equals)) != key)
      continue;
    found = unquote(trim_ascii(line.substr(equals + 1)));
  }
  return found;
}

DeviceSources system_device_sources() {
  DeviceSources sources;
  sources.run_tool = [](const std::string& program, const std::vector<std::string>& args) {
    return command_output(program, args);
  };
  sources.env = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
      return std::nullopt;
    return std::string(value);
  };
  sources.read_file = [](const std::filesystem::path& path) -> std::optional<std::string> {
    return read_whole_file(path);
  };
  return sources;
}

DesktopDeviceInfo collect_desktop_device_info(const DeviceSources& sources) {
  return DesktopDeviceInfo{device_name(sources), device_type(sources), std::string(kOsType),
                           unique_id(sources)};
}

namespace {

// The machine's name, release and id stay as they are while the application runs, and reading
// them starts tools: they are read once, and every later request is answered from that reading.
struct SystemReading {
  std::mutex mutex;
  std::optional<DesktopDeviceInfo> info;
};

SystemReading& system_reading() {
  static SystemReading reading;
  return reading;
}

}  // namespace

DesktopDeviceInfo system_device_info() {
  auto& reading = system_reading();
  {
    std::lock_guard lock(reading.mutex);
    if (reading.info)
      return *reading.info;
  }
  // Read outside the lock: a request arriving while the early reading runs reads too.
  auto info = collect_desktop_device_info(system_device_sources());
  std::lock_guard lock(reading.mutex);
  if (!reading.info)
    reading.info = std::move(info);
  return *reading.info;
}

std::vector<lib::Command> device_commands() {
  std::vector<lib::Command> commands;
  commands.push_back(
      lib::command<lib::NoArgs>(
          "get_desktop_device_info",
          // Blocking: reading the machine's name and id may start a tool and wait for it.
          lib::CommandMode::Blocking,
          [](lib::NoArgs, const lib::CommandContext&) -> lib::CommandResult {
            return to_json(system_device_info());
          })
          .answers(lib::answer::record({{"deviceName", lib::answer::text()},
                                        {"deviceType", lib::answer::text()},
                                        {"osType", lib::answer::text()},
                                        {"uniqueId", lib::answer::text()}})));
  return commands;
}

}  // namespace lumo::device
