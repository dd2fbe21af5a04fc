// Which desktop a request comes from: "get_desktop_device_info".
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "lumo/json.h"

#include "lib/commands/command.h"
#include "lumo/result.h"

namespace lumo::device {

inline constexpr std::string_view kFallbackDeviceName = "Lumo Desktop";
inline constexpr std::string_view kOsType = "linux";

struct DesktopDeviceInfo {
  std::string device_name;  // never empty
  std::string device_type;  // "Linux <VERSION_ID>" or "Linux unknown"
  std::string os_type;      // always "linux"
  std::string unique_id;    // the machine id, or "" when it cannot be read

  bool operator==(const DesktopDeviceInfo&) const = default;
};

// {"deviceName", "deviceType", "osType", "uniqueId"}, in that order.
[[nodiscard]] lumo::Json to_json(const DesktopDeviceInfo& info);
Result<DesktopDeviceInfo> device_info_from_json(const lumo::Json& value);

// Where the device information comes from; tests pass their own.
struct DeviceSources {
  // `command_output`, or a stand-in with the same contract.
  std::function<std::optional<std::string>(const std::string& program,
                                           const std::vector<std::string>& args)>
      run_tool;
  // The raw bytes of an environment variable, nothing when it is unset.
  std::function<std::optional<std::string>(const std::string& name)> env;
  // The whole content of a file, nothing when it cannot be read.
  std::function<std::optional<std::string>(const std::filesystem::path& path)> read_file;
};

// The running system: real tools, the process environment, the real files.
[[nodiscard]] DeviceSources system_device_sources();

// Never fails; every missing source falls back ("Lumo Desktop", "Linux unknown", "").
[[nodiscard]] DesktopDeviceInfo collect_desktop_device_info(const DeviceSources& sources);

// The value of `key` in an os-release style file (KEY=value lines, values optionally in single
// or double quotes); the last assignment wins.
[[nodiscard]] std::optional<std::string> env_file_value(std::string_view text,
                                                        std::string_view key);

// This machine's record, read from the running system once per process and then kept.
[[nodiscard]] DesktopDeviceInfo system_device_info();

// "get_desktop_device_info": `system_device_info`.
std::vector<lib::Command> device_commands();

}  // namespace lumo::device
