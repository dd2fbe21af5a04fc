#include "screenshot/screenshot_commands.h"

#include <chrono>
#include <future>

#include "lib/blocking.h"
#include "logging/logging.h"
#include "native/window/framework_window_port.h"
#include "screenshot/gdk_display_settings.h"
#include "screenshot/image_clipboard.h"
#include "screenshot/portal_display_source.h"
#include "screenshot/screenshot_sessions.h"
#include "screenshot/selection_confirmation.h"
#include "screenshot/x11_display_source.h"

namespace lumo::screenshot {
namespace {

using lib::CommandArgs;
using lib::CommandContext;
using lib::CommandError;
using lib::CommandResult;

// Long enough for the compositor to take a hidden window off the screen.
constexpr std::uint64_t kHiddenWindowSettleMs = 160;

CommandError command_error(const ScreenshotCommandError& error) {
  return CommandError::record(lib::Json(to_json(error)));
}

// Waits until the X server has carried out every request GDK sent so far (the unmap of a
// hidden window among them), then for the compositor's settle time, on a timer.
void await_hidden_window(const framework::AppHandle& app) {
  app.run_on_main_thread_sync(sync_gdk_display);
  auto settled = std::make_shared<std::promise<void>>();
  auto done = settled->get_future();
  app.spawn_after(kHiddenWindowSettleMs, [settled] { settled->set_value(); });
  // A timer dropped at exit breaks the promise: the capture then simply goes ahead.
  try {
    done.get();
  } catch (const std::future_error&) {
  }
}

CommandResult start_session(const CommandArgs& args, const CommandContext& context) {
  const framework::AppHandle& app = context.app;
  auto windows = native::window::make_framework_app_port(app);
  std::vector<std::string> hidden;
  if (args.get_optional<bool>("hideCurrentWindow").value_or(false)) {
    auto window = windows->find_window(context.caller.window_label);
    if (!window) {
      return fail(command_error(ScreenshotCommandError::make(
          "captureFailed",
          "hide window failed: window " + context.caller.window_label + " not found")));
    }
    auto labels = hide_window_for_capture(*window);
    if (!labels)
      return fail(command_error(labels.error()));
    hidden = std::move(*labels);
    await_hidden_window(app);
  }

  const X11DisplaySettings settings = app.run_on_main_thread_sync(gdk_display_settings);
  using Created = Result<StartScreenshotSessionResponse, CreateSessionFailure>;
  const bool through_portal = wayland_session();
  auto created = lib::run_blocking(app, [settings, hidden, through_portal]() -> Result<Created> {
    if (through_portal) {
      PortalDisplaySource source(settings);
      return create_screenshot_session(screenshot_sessions(), source, {}, hidden);
    }
    X11DisplaySource source(settings);
    return create_screenshot_session(screenshot_sessions(), source, {}, hidden);
  });
  if (!created) {
    restore_hidden_windows(*windows, hidden);
    logging::warn(kLogTarget, "[ScreenshotSession] event=start-join-failed error={}",
                  created.error());
    return fail(command_error(ScreenshotCommandError::make("captureFailed", created.error())));
  }
  if (!*created) {
    const CreateSessionFailure& failure = created->error();
    restore_hidden_windows(*windows, failure.hidden_window_labels);
    logging::warn(kLogTarget, "[ScreenshotSession] event=start-failed code={} message={}",
                  failure.error.code, failure.error.message);
    return fail(command_error(failure.error));
  }
  const StartScreenshotSessionResponse& response = **created;
  logging::info(kLogTarget, "[ScreenshotSession] event=start-complete session_id={} displays={}",
                response.session_id, response.displays.size());
  return lib::Json(to_json(response));
}

CommandResult cancel_session(const CommandArgs& args, const CommandContext& context) {
  if (auto id = args.get_optional<std::string>("sessionId")) {
    auto windows = native::window::make_framework_app_port(context.app);
    (void)remove_session(screenshot_sessions(), *windows, *id);
  }
  return lib::Json(nullptr);
}

CommandResult confirm_selection(const CommandArgs& args, const CommandContext& context) {
  const framework::AppHandle& app = context.app;
  ConfirmSelectionRequest request{
      args.get_optional<std::string>("sessionId"), args.get_optional<std::string>("displayId"),
      args.get<ScreenshotSelectionRect>("rect"),
      args.get_optional<std::vector<ScreenshotAnnotation>>("annotations")
          .value_or(std::vector<ScreenshotAnnotation>{})};
  auto windows = native::window::make_framework_app_port(app);
  auto confirmed = confirm_screenshot_selection(
      screenshot_sessions(), *windows, std::move(request),
      [&app](std::function<RenderResult()> render) {
        return lib::run_blocking(
            app, [render = std::move(render)]() -> Result<RenderResult> { return render(); });
      });
  if (!confirmed)
    return fail(command_error(confirmed.error()));
  return lib::Json(to_json(*confirmed));
}

CommandResult write_clipboard(const CommandArgs& args, const CommandContext& context) {
  if (auto written =
          write_image_clipboard(context.app, args.get_optional<std::string>("imageBase64"));
      !written)
    return fail(CommandError(std::move(written.error())));
  return lib::Json(nullptr);
}

CommandResult read_clipboard(const CommandArgs&, const CommandContext& context) {
  auto read = read_image_clipboard(context.app);
  if (!read)
    return fail(CommandError(std::move(read.error())));
  if (!*read)
    return lib::Json(nullptr);
  return lib::Json(to_json(**read));
}

}  // namespace

std::vector<lib::Command> screenshot_commands() {
  using lib::arg;
  using lib::Command;
  using lib::CommandMode;
  using lib::optional_arg;
  return {
      Command{"start_screenshot_session",
              CommandMode::Async,
              {optional_arg<bool>("hideCurrentWindow")},
              start_session},
      Command{"cancel_screenshot_session",
              CommandMode::Async,
              {optional_arg<std::string>("sessionId")},
              cancel_session},
      Command{"confirm_screenshot_selection",
              CommandMode::Async,
              {optional_arg<std::string>("sessionId"), optional_arg<std::string>("displayId"),
               arg<ScreenshotSelectionRect>("rect"),
               optional_arg<std::vector<ScreenshotAnnotation>>("annotations")},
              confirm_selection},
      Command{"write_image_clipboard",
              CommandMode::Async,
              {optional_arg<std::string>("imageBase64")},
              write_clipboard},
      Command{"read_image_clipboard", CommandMode::Async, {}, read_clipboard},
  };
}

}  // namespace lumo::screenshot
