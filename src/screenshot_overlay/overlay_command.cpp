#include "screenshot_overlay/overlay_command.h"

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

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

// A call's displays on their way to the main thread, with their captures as cairo surfaces, plain
// and dimmed. Each display's are made on the blocking pool, one display a task (a capture is
// megabytes of pixels), so the main thread only creates and shows the windows; the last task
// done posts them.
struct PreparedOverlay {
  std::vector<ScreenshotSessionDisplay> displays;
  NativeScreenshotOverlayLabels labels;
  bool allow_send = true;
  std::vector<CairoSurface> captures;
  std::vector<CairoSurface> dimmed;
  std::atomic<std::size_t> left{0};
};

lib::CommandResult failed(const ScreenshotCommandError& error) {
  return fail(lib::CommandError::record(lib::Json(screenshot::to_json(error))));
}

void open_overlay(OverlayArgs args, const lib::CommandContext& context, lib::Responder responder) {
  const std::optional<std::string>& session_id = args.session_id;
  if (!session_id) {
    responder.answer(failed(capture_failed("missing sessionId")));
    return;
  }
  auto displays = screenshot::session_displays(screenshot::screenshot_sessions(), *session_id);
  if (!displays) {
    responder.answer(failed(displays.error()));
    return;
  }
  NativeScreenshotOverlayLabels labels =
      std::move(args.labels).value_or(NativeScreenshotOverlayLabels{});
  const bool allow_send = args.allow_send.value_or(true);
  logging::info(screenshot::kLogTarget,
                "[ScreenshotOverlay] event=open-command-start session_id={} displays={} "
                "allow_send={}",
                *session_id, displays->size(), allow_send);
  open_native_overlay(context.app, std::move(*displays), std::move(labels), allow_send,
                      [responder](OverlayOutcome response) {
                        if (!response) {
                          responder.answer(failed(response.error()));
                          return;
                        }
                        responder.answer(lib::Json(screenshot::to_json(*response)));
                      });
}

}  // namespace

void open_native_overlay(const framework::AppHandle& app,
                         std::vector<ScreenshotSessionDisplay> displays,
                         NativeScreenshotOverlayLabels labels, bool allow_send,
                         std::function<void(OverlayOutcome)> done) {
  if (displays.empty()) {
    done(NativeScreenshotOverlayResponse{NativeScreenshotOverlayResponse::Cancelled{}});
    return;
  }
  // Answered once: with the overlays' response, with nothing when they end without one (the
  // closure below dropped unrun as the loop stops), or with the failed post.
  auto pending = std::make_shared<std::function<void(OverlayOutcome)>>(std::move(done));
  ResponseSender sender([pending](std::optional<NativeScreenshotOverlayResponse> response) {
    std::function<void(OverlayOutcome)> deliver = std::exchange(*pending, nullptr);
    if (!deliver)
      return;
    if (!response) {
      deliver(fail(capture_failed("receiving on a closed channel")));
      return;
    }
    deliver(std::move(*response));
  });
  auto sending_end = std::make_shared<std::optional<ResponseSender>>(std::move(sender));
  auto prepared = std::make_shared<PreparedOverlay>();
  prepared->labels = std::move(labels);
  prepared->allow_send = allow_send;
  prepared->captures.resize(displays.size());
  prepared->dimmed.resize(displays.size());
  prepared->left = displays.size();
  prepared->displays = std::move(displays);
  auto show = [app, pending, sending_end, prepared] {
    auto posted = app.post_to_main_thread([sending_end, prepared] {
      if (std::optional<ResponseSender> end = std::exchange(*sending_end, std::nullopt))
        show_overlay_windows(prepared->displays, std::move(prepared->captures),
                             std::move(prepared->dimmed), prepared->labels, prepared->allow_send,
                             std::move(*end));
    });
    if (!posted) {
      // The closure was dropped unposted: only this call still holds the sender.
      if (std::function<void(OverlayOutcome)> deliver = std::exchange(*pending, nullptr))
        deliver(fail(capture_failed("open native overlay failed: " + posted.error())));
    }
  };
  // A task the stopping pool drops takes its share of the sender with it: the call then ends
  // with "receiving on a closed channel".
  for (std::size_t i = 0; i < prepared->displays.size(); ++i) {
    app.spawn_blocking([prepared, i, show] {
      prepared->captures[i] = capture_surface(prepared->displays[i].image);
      prepared->dimmed[i] = dimmed_surface(prepared->captures[i].get());
      if (prepared->left.fetch_sub(1, std::memory_order_acq_rel) == 1)
        show();
    });
  }
}

std::vector<lib::Command> overlay_commands() {
  return {lib::deferred_command<OverlayArgs>("open_native_screenshot_overlay",
                                             lib::CommandMode::Async, open_overlay)
              .answers(screenshot::overlay_response_answer())};
}

}  // namespace lumo::screenshot_overlay
