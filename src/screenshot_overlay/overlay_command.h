// "open_native_screenshot_overlay": the overlays over a screenshot session, answering once with
// "cancelled" or the confirmed selection in image pixels.
#pragma once

#include <functional>
#include <vector>

#include "lib/commands/command.h"
#include "lumo/framework/app_handle.h"
#include "lumo/result.h"
#include "screenshot/screenshot_records.h"

namespace lumo::screenshot_overlay {

using OverlayOutcome =
    Result<screenshot::NativeScreenshotOverlayResponse, screenshot::ScreenshotCommandError>;

// Shows the overlays on the main thread and returns at once; `done` runs once, with no time
// limit, when they give their one response (on the main thread), or at once when there is
// nothing to show or the main loop takes no more work.
void open_native_overlay(const framework::AppHandle& app,
                         std::vector<screenshot::ScreenshotSessionDisplay> displays,
                         screenshot::NativeScreenshotOverlayLabels labels, bool allow_send,
                         std::function<void(OverlayOutcome)> done);

std::vector<lib::Command> overlay_commands();

}  // namespace lumo::screenshot_overlay
