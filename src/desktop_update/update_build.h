// What this build knows about its own package (CMake cache settings, see CMakeLists.txt).
#pragma once

#include <string>

namespace lumo::desktop_update {

struct UpdateBuildSettings {
  std::string build_number;         // the application's build number
  std::string package;              // the Debian package's name
  std::string packaged_executable;  // the executable the package installs
  std::string architecture;         // the Debian architecture of this build
  std::string dpkg_status;          // dpkg's status file
  std::string dpkg_deb;             // the dpkg-deb program
};

[[nodiscard]] const UpdateBuildSettings& update_build_settings();

}  // namespace lumo::desktop_update
