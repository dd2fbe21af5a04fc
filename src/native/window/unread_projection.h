// The unread count the front end reported last, projected onto the widget ("update-unread-count"),
// the launcher badge and the tray.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "native/window/window_port.h"

namespace lumo::native::window {

inline constexpr std::string_view kUpdateUnreadCountEvent = "update-unread-count";

// The tray's part of the projection (title, tooltip, menu text, badge image). The tray installs
// it when it is built; before that there is no tray to update and the step is left out.
using TrayUnreadUpdater = std::function<Result<void>(std::uint32_t count)>;
void set_tray_unread_updater(TrayUnreadUpdater updater);

// The command body: remembers the count (also when the projection then fails) and projects it.
Result<void> update_unread_count(AppPort& app, std::uint32_t count);
Result<void> apply_unread_projection(AppPort& app, std::uint32_t count);
Result<void> reapply_last_unread_projection(AppPort& app, std::string_view reason);

}  // namespace lumo::native::window
