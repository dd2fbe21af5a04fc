/*
 * Carries out the screenshot and clipboard commands by handing each request's responder through
 * closures until the last step answers it. A start runs on the main thread, through
 * hide_and_capture when the caller's window has to go, then through capture_displays, which
 * creates the session on the blocking pool. Cancel and confirm work on the store a start fills,
 * screenshot_sessions(). Handlers may return before the work is done, so the closures own copies
 * of what they need.
 */
#include "screenshot/screenshot_commands.h"

#include <functional>
#include <memory>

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

// Only rect is not optional: the ids go on as optionals, and absent annotations become an empty
// list. The key strings are what the caller sends, so renaming a member does not change them.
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

CommandError command_error(const ScreenshotCommandError& error) {
  return CommandError::record(lib::Json(to_json(error)));
}

// For failures met before a session is tried: the main loop refusing a start, or the caller's
// window not being found.
CommandError capture_failed(std::string message) {
  return command_error(ScreenshotCommandError::make("captureFailed", std::move(message)));
}

// Runs `step` on the main thread, or here when the main loop takes no more work (no window is
// then left to show).
void on_main_or_here(const framework::AppHandle& app, std::function<void()> step) {
  // Shared because the posted closure and the fallback both need the step: had the closure taken
  // it over, a refused post would leave nothing to run. At most one of the two runs it.
  auto shared = std::make_shared<std::function<void()>>(std::move(step));
  if (!app.post_to_main_thread([shared] { (*shared)(); }))
    (*shared)();
}

// Main thread: captures every display on the blocking pool and answers; the windows hidden for
// the capture are shown again when it fails.
void capture_displays(const framework::AppHandle& app, std::vector<std::string> hidden,
                      const lib::Responder& responder) {
  // Read here because GDK belongs to the main thread; the pool closure gets the values by copy.
  const X11DisplaySettings settings = gdk_display_settings();
  const bool through_portal = wayland_session();
  app.spawn_blocking([app, settings, hidden = std::move(hidden), through_portal, responder] {
    // Called on the spot, so two source types can yield one result. The source lives for this call
    // alone, and with it the image PortalDisplaySource keeps: a later start takes a new screenshot
    // instead of cutting the old one.
    auto created = [&] {
      if (through_portal) {
        PortalDisplaySource source(settings);
        return create_screenshot_session(screenshot_sessions(), source, {}, hidden);
      }
      X11DisplaySource source(settings);
      return create_screenshot_session(screenshot_sessions(), source, {}, hidden);
    }();
    if (created) {
      logging::info(kLogTarget,
                    "[ScreenshotSession] event=start-complete session_id={} displays={}",
                    created->session_id, created->displays.size());
      responder.answer(lib::Json(to_json(*created)));
      return;
    }
    CreateSessionFailure failure = std::move(created.error());
    logging::warn(kLogTarget, "[ScreenshotSession] event=start-failed code={} message={}",
                  failure.error.code, failure.error.message);
    // The windows come back before the answer, so a caller told of the failure has its window
    // again. A refused post still runs the step, so the responder is answered then too.
    on_main_or_here(app, [app, failure = std::move(failure), responder] {
      restore_hidden_windows(*native::window::make_framework_app_port(app),
                             failure.hidden_window_labels);
      responder.answer(fail(command_error(failure.error)));
    });
  });
}

// Main thread: hides the caller's window, lets the X server and then the compositor take it off
// the screen (a sync, then a timer), and captures.
void hide_and_capture(const framework::AppHandle& app, const std::string& window_label,
                      const lib::Responder& responder) {
  auto window = native::window::make_framework_app_port(app)->find_window(window_label);
  if (!window) {
    responder.answer(
        fail(capture_failed("hide window failed: window " + window_label + " not found")));
    return;
  }
  // The labels must travel on to the capture: create_screenshot_session takes them, and its
  // failure names the windows to restore.
  auto labels = hide_window_for_capture(*window);
  if (!labels) {
    responder.answer(fail(command_error(labels.error())));
    return;
  }
  // Comes after the hide and before the timer, so the 160 ms start once the X server has the hide
  // request, not while it is still queued.
  sync_gdk_display();
  app.spawn_after(kHiddenWindowSettleMs, [app, hidden = std::move(*labels), responder] {
    // A closure the stopping loop drops takes the responder with it: the call is rejected.
    (void)app.post_to_main_thread(
        [app, hidden, responder] { capture_displays(app, hidden, responder); });
  });
}

void start_session(const StartArgs& args, const CommandContext& context, lib::Responder responder) {
  const framework::AppHandle& app = context.app;
  const bool hide = args.hide_current_window.value_or(false);
  // The closure may run after this handler has returned, so it takes copies; args and context are
  // only references.
  auto posted =
      app.post_to_main_thread([app, hide, label = context.caller.window_label, responder] {
        if (hide) {
          hide_and_capture(app, label, responder);
        } else {
          capture_displays(app, {}, responder);
        }
      });
  // The closure holds a copy of the responder, so this one can still answer. Unlike in
  // on_main_or_here, the refused step is not run on this thread: nothing is hidden yet, and the
  // caller gets captureFailed.
  if (!posted)
    responder.answer(fail(capture_failed(posted.error())));
}

// Answers null in both cases: at once without an id, otherwise after remove_session, whose result
// is dropped, so an unknown session is no error to the caller.
void cancel_session(const CancelArgs& args, const CommandContext& context,
                    lib::Responder responder) {
  if (!args.session_id) {
    responder.answer(lib::Json(nullptr));
    return;
  }
  on_main_or_here(context.app, [app = context.app, id = *args.session_id, responder] {
    auto windows = native::window::make_framework_app_port(app);
    (void)remove_session(screenshot_sessions(), *windows, id);
    responder.answer(lib::Json(nullptr));
  });
}

void confirm_selection(ConfirmArgs args, const CommandContext& context, lib::Responder responder) {
  const framework::AppHandle& app = context.app;
  ConfirmSelectionRequest request{
      std::move(args.session_id), std::move(args.display_id), args.rect,
      std::move(args.annotations).value_or(std::vector<ScreenshotAnnotation>{})};
  // The callback below captures this pointer and so keeps the port alive until the answer;
  // confirm_screenshot_selection itself gets a plain reference.
  std::shared_ptr<native::window::AppPort> windows = native::window::make_framework_app_port(app);
  native::window::AppPort& port = *windows;
  // The render runs on the blocking pool; the session's windows are shown from the main thread.
  const RunRender run = [app](std::function<RenderResult()> render, RenderDone then) {
    // render() sits in the capture list, so it runs on the pool while the closure is built; in the
    // closure's body it would hold up the main thread.
    app.spawn_blocking([app, render = std::move(render), then = std::move(then)] {
      on_main_or_here(app, [then, rendered = render()]() mutable { then(std::move(rendered)); });
    });
  };
  confirm_screenshot_selection(screenshot_sessions(), port, std::move(request), run,
                               [windows, responder](RenderResult confirmed) {
                                 if (!confirmed) {
                                   responder.answer(fail(command_error(confirmed.error())));
                                   return;
                                 }
                                 responder.answer(lib::Json(to_json(*confirmed)));
                               });
}

void write_clipboard(const WriteClipboardArgs& args, const CommandContext& context,
                     lib::Responder responder) {
  write_image_clipboard(context.app, args.image_base64, [responder](Result<void> written) {
    if (!written) {
      responder.answer(fail(CommandError(std::move(written.error()))));
      return;
    }
    responder.answer(lib::Json(nullptr));
  });
}

void read_clipboard(lib::NoArgs, const CommandContext& context, lib::Responder responder) {
  read_image_clipboard(context.app, [responder](ClipboardRead read) {
    // Two layers: the outer result says whether the read worked, the optional inside whether there
    // was an image. The outer is tested first, since *read has a value only on success.
    if (!read) {
      responder.answer(fail(CommandError(std::move(read.error()))));
      return;
    }
    if (!*read) {
      responder.answer(lib::Json(nullptr));
      return;
    }
    responder.answer(lib::Json(to_json(**read)));
  });
}

}  // namespace

// Pairs each name with its argument record, handler and answer shape. The shape must fit what the
// handler answers on success: null for cancel and write, a record or null for read.
std::vector<lib::Command> screenshot_commands() {
  using lib::CommandMode;
  using lib::deferred_command;
  // Each answers later: the window and clipboard steps run on the main thread, the captures,
  // renders and image decodes on the blocking pool, and no thread waits for another.
  namespace answer = lib::answer;
  return {
      deferred_command<StartArgs>("start_screenshot_session", CommandMode::Async, start_session)
          .answers(session_answer()),
      deferred_command<CancelArgs>("cancel_screenshot_session", CommandMode::Async, cancel_session)
          .answers(answer::nothing()),
      deferred_command<ConfirmArgs>("confirm_screenshot_selection", CommandMode::Async,
                                    confirm_selection)
          .answers(confirm_selection_answer()),
      deferred_command<WriteClipboardArgs>("write_image_clipboard", CommandMode::Async,
                                           write_clipboard)
          .answers(answer::nothing()),
      // null when the clipboard holds no image
      deferred_command<lib::NoArgs>("read_image_clipboard", CommandMode::Async, read_clipboard)
          .answers(answer::or_null(clipboard_image_answer())),
  };
}

}  // namespace lumo::screenshot
