// "LUMO_HEADLESS_NO_OBJECT_WILL_CHANGE": when exactly "true" in the process environment, track
// publications post no change notifications. Read each time a notification would be posted.
#pragma once

#include <string_view>

namespace lumo::call_core::media {

inline constexpr std::string_view kHeadlessNoObjectWillChangeVariable =
    "LUMO_HEADLESS_NO_OBJECT_WILL_CHANGE";

[[nodiscard]] bool headless_no_object_will_change();

}  // namespace lumo::call_core::media
