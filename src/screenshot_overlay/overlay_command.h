// "open_native_screenshot_overlay": the overlays over a screenshot session, answering once with
// "cancelled" or the confirmed selection in image pixels.
#pragma once

#include <vector>

#include "lib/command.h"
#include "lumo/framework/app_handle.h"
#include "lumo/result.h"
#include "screenshot/screenshot_records.h"

namespace lumo::screenshot_overlay {

// Shows the overlays on the main thread and waits, on the blocking pool and with no time limit,
// for their one response.
Result<screenshot::NativeScreenshotOverlayResponse, screenshot::ScreenshotCommandError>
open_native_overlay(const framework::AppHandle& app,
                    std::vector<screenshot::ScreenshotSessionDisplay> displays,
                    screenshot::NativeScreenshotOverlayLabels labels, bool allow_send);

std::vector<lib::Command> overlay_commands();

}  // namespace lumo::screenshot_overlay
