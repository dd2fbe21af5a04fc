#include "media/headless_switch.h"

#include <cstdlib>
#include <string>

namespace lumo::call_core::media {

bool headless_no_object_will_change() {
  static const std::string name(kHeadlessNoObjectWillChangeVariable);
  const char* value = std::getenv(name.c_str());
  return value != nullptr && std::string_view(value) == "true";
}

}  // namespace lumo::call_core::media
