/*
 * Compares an environment variable with the exact text "true"; an unset variable or another
 * spelling such as "TRUE" or "1" gives false.
 */
#include "media/headless_switch.h"

#include <cstdlib>
#include <string>

namespace lumo::call_core::media {

bool headless_no_object_will_change() {
  static const std::string kName(kHeadlessNoObjectWillChangeVariable);
  const char* value = std::getenv(kName.c_str());
  return value != nullptr && std::string_view(value) == "true";
}

}  // namespace lumo::call_core::media
