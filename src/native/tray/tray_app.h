// The tray in the running application: the setup step, the unread update and the projection's
// hook, on the framework's handle.
#pragma once

#include <cstdint>

#include "lumo/framework/app.h"
#include "lumo/framework/app_handle.h"
#include "lumo/result.h"

namespace lumo::native::tray {

// Builds the tray "tray" on the main thread (the setup hook). A missing tray host is no failure.
Result<void> setup_tray(const framework::AppHandle& app);

// Brings the tray in line with the count, from any thread.
Result<void> update_tray_unread_count(const framework::AppHandle& app, std::uint32_t count);

// Hands the unread projection's tray step to `update_tray_unread_count` for as long as the
// returned value lives. Made before the run, so a count projected before `setup_tray` finds no
// tray yet.
class UnreadProjectionHook {
 public:
  explicit UnreadProjectionHook(const framework::App& app);
  ~UnreadProjectionHook();
  UnreadProjectionHook(const UnreadProjectionHook&) = delete;
  UnreadProjectionHook& operator=(const UnreadProjectionHook&) = delete;
};

}  // namespace lumo::native::tray
