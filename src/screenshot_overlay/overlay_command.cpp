#include "screenshot_overlay/overlay_command.h"

#include <memory>
#include <optional>
#include <utility>

#include "lib/blocking.h"
#include "logging/logging.h"
#include "screenshot/screenshot_sessions.h"
#include "screenshot_overlay/overlay_shared.h"
#include "screenshot_overlay/overlay_windows.h"

namespace lumo::screenshot_overlay {
namespace {

using screenshot::NativeScreenshotOverlayLabels;
using screenshot::ScreenshotCommandError;
using screenshot::ScreenshotSessionDisplay;

ScreenshotCommandError capture_failed(std::string message) {
  return ScreenshotCommandError::make("captureFailed", std::move(message));
}

struct OverlayArgs {
  std::optional<std::string> session_id;
  std::optional<NativeScreenshotOverlayLabels> labels;
  std::optional<bool> allow_send;
  static constexpr auto fields() {
    return std::tuple{record::field("sessionId", &OverlayArgs::session_id),
                      record::field("labels", &OverlayArgs::labels),
                      record::field("allowSend", &OverlayArgs::allow_send)};
  }
};

lib::CommandResult open_overlay(OverlayArgs args, const lib::CommandContext& context) {
  auto failed = [](const ScreenshotCommandError& error) {
    return lib::CommandResult(
        fail(lib::CommandError::record(lib::Json(screenshot::to_json(error)))));
  };
  const std::optional<std::string>& session_id = args.session_id;
  if (!session_id)
    return failed(capture_failed("missing sessionId"));
  auto displays = screenshot::session_displays(screenshot::screenshot_sessions(), *session_id);
  if (!displays)
    return failed(displays.error());
  NativeScreenshotOverlayLabels labels =
      std::move(args.labels).value_or(NativeScreenshotOverlayLabels{});
  const bool allow_send = args.allow_send.value_or(true);
  logging::info(screenshot::kLogTarget,
                "[ScreenshotOverlay] event=open-command-start session_id={} displays={} "
                "allow_send={}",
                *session_id, displays->size(), allow_send);
  auto response =
      open_native_overlay(context.app, std::move(*displays), std::move(labels), allow_send);
  if (!response)
    return failed(response.error());
  return lib::Json(screenshot::to_json(*response));
}

}  // namespace

Result<NativeScreenshotOverlayResponse, ScreenshotCommandError> open_native_overlay(
    const framework::AppHandle& app, std::vector<ScreenshotSessionDisplay> displays,
    NativeScreenshotOverlayLabels labels, bool allow_send) {
  if (displays.empty())
    return NativeScreenshotOverlayResponse{NativeScreenshotOverlayResponse::Cancelled{}};
  auto [sender, receiver] = response_channel();
  // The closure may be dropped without running (the loop stopping): the sender goes with it and
  // the receive below reports the closed channel.
  auto sending_end = std::make_shared<std::optional<ResponseSender>>(std::move(sender));
  auto posted = app.post_to_main_thread(
      [sending_end, displays = std::move(displays), labels = std::move(labels), allow_send] {
        if (std::optional<ResponseSender> end = std::exchange(*sending_end, std::nullopt))
          show_overlay_windows(displays, labels, allow_send, std::move(*end));
      });
  if (!posted)
    return fail(capture_failed("open native overlay failed: " + posted.error()));
  sending_end.reset();
  auto received = lib::run_blocking(
      app,
      [receiver = std::move(receiver)]() mutable
      -> Result<std::optional<NativeScreenshotOverlayResponse>> { return receiver.receive(); });
  if (!received)
    return fail(capture_failed(received.error()));
  if (!*received)
    return fail(capture_failed("receiving on a closed channel"));
  return std::move(**received);
}

std::vector<lib::Command> overlay_commands() {
  return {lib::command<OverlayArgs>("open_native_screenshot_overlay", lib::CommandMode::Async,
                                    open_overlay)};
}

}  // namespace lumo::screenshot_overlay
