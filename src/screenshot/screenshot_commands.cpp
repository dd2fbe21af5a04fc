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

struct StartArgs {
  std::optional<bool> hide_current_window;
  static constexpr auto fields() {
    return std::tuple{record::field("hideCurrentWindow", &StartArgs::hide_current_window)};
  }
};

struct CancelArgs {
  std::optional<std::string> session_id;
  static constexpr auto fields() {
    return std::tuple{record::field("sessionId", &CancelArgs::session_id)};
  }
};

struct ConfirmArgs {
  std::optional<std::string> session_id;
  std::optional<std::string> display_id;
  ScreenshotSelectionRect rect;
  std::optional<std::vector<ScreenshotAnnotation>> annotations;
  static constexpr auto fields() {
    return std::tuple{record::field("sessionId", &ConfirmArgs::session_id),
                      record::field("displayId", &ConfirmArgs::display_id),
                      record::field("rect", &ConfirmArgs::rect),
                      record::field("annotations", &ConfirmArgs::annotations)};
  }
};

struct WriteClipboardArgs {
  std::optional<std::string> image_base64;
  static constexpr auto fields() {
    return std::tuple{record::field("imageBase64", &WriteClipboardArgs::image_base64)};
  }
};

CommandResult start_session(const StartArgs& args, const CommandContext& context) {
  const framework::AppHandle& app = context.app;
  auto windows = native::window::make_framework_app_port(app);
  std::vector<std::string> hidden;
  if (args.hide_current_window.value_or(false)) {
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

CommandResult cancel_session(const CancelArgs& args, const CommandContext& context) {
  if (const auto& id = args.session_id) {
    auto windows = native::window::make_framework_app_port(context.app);
    (void)remove_session(screenshot_sessions(), *windows, *id);
  }
  return lib::Json(nullptr);
}

CommandResult confirm_selection(ConfirmArgs args, const CommandContext& context) {
  const framework::AppHandle& app = context.app;
  ConfirmSelectionRequest request{
      std::move(args.session_id), std::move(args.display_id), args.rect,
      std::move(args.annotations).value_or(std::vector<ScreenshotAnnotation>{})};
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

CommandResult write_clipboard(const WriteClipboardArgs& args, const CommandContext& context) {
  if (auto written = write_image_clipboard(context.app, args.image_base64); !written)
    return fail(CommandError(std::move(written.error())));
  return lib::Json(nullptr);
}

CommandResult read_clipboard(lib::NoArgs, const CommandContext& context) {
  auto read = read_image_clipboard(context.app);
  if (!read)
    return fail(CommandError(std::move(read.error())));
  if (!*read)
    return lib::Json(nullptr);
  return lib::Json(to_json(**read));
}

}  // namespace

std::vector<lib::Command> screenshot_commands() {
  using lib::command;
  using lib::CommandMode;
  return {
      command<StartArgs>("start_screenshot_session", CommandMode::Async, start_session),
      command<CancelArgs>("cancel_screenshot_session", CommandMode::Async, cancel_session),
      command<ConfirmArgs>("confirm_screenshot_selection", CommandMode::Async, confirm_selection),
      command<WriteClipboardArgs>("write_image_clipboard", CommandMode::Async, write_clipboard),
      command<lib::NoArgs>("read_image_clipboard", CommandMode::Async, read_clipboard),
  };
}

}  // namespace lumo::screenshot
