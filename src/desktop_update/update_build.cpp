/*
 * Fills one settings object from the build's macros and two fixed dpkg paths on first use, then
 * hands out that same object.
 */
#include "desktop_update/update_build.h"

namespace lumo::desktop_update {

const UpdateBuildSettings& update_build_settings() {
  static const UpdateBuildSettings settings{LUMO_APP_BUILD_NUMBER,    LUMO_DEB_PACKAGE,
                                            LUMO_PACKAGED_EXECUTABLE, LUMO_DEB_ARCHITECTURE,
                                            "/var/lib/dpkg/status",   "/usr/bin/dpkg-deb"};
  return settings;
}

}  // namespace lumo::desktop_update
