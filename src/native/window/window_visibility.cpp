/*
 * Swaps the main window and the widget on screen and keeps the task bar in step. Hiding main runs
 * hide_main_to_widget_steps and then settles the widget; showing it runs show_main_steps, which
 * continues in a callback once the fit has ended and reports through `done`. The sync function
 * works out afresh whether the widget appears, from the manual preference, the session switch and
 * main's state, so callers store a changed preference or switch before they sync. Main's position
 * passes from a hide to the next show through WindowState.
 */
#include "native/window/window_visibility.h"

#include <fmt/format.h>

#include "logging/logging.h"
#include "native/window/main_window_size.h"
#include "native/window/unread_projection.h"
#include "native/window/widget_preference.h"
#include "native/window/window_diagnostics.h"
#include "native/window/window_geometry.h"
#include "native/window/window_lookup.h"

namespace lumo::native::window {

namespace {

// Main out of the task bar, hidden, the application out of the dock, then the event.
Result<void> hide_main_to_widget_steps(AppPort& app, const Window& main) {
  // The window manager places a window that is mapped again wherever it likes: where the user
  // left "main" is remembered here and put back by the next show.
  if (auto visible = main.is_visible(); visible && *visible) {
    // A main that is already hidden skips this, so a repeated hide keeps the position stored by
    // the first.
    if (auto position = main.outer_position())
      app.state().set_main_hidden_position(*position);
  }
  if (auto done = main.set_skip_taskbar(true); !done)
    return done;
  if (auto done = main.hide(); !done)
    return done;
  if (auto done = app.set_app_taskbar_visible(false); !done)
    return done;
  // Reached after all three requests succeeded; an earlier failure returns without telling the
  // listeners.
  emit_main_window_taskbar_hidden_changed(app, true);
  return {};
}

Result<void> show_main_before_fit(AppPort& app, const Window& main) {
  // This goes first: `true` puts back the earlier presence, and main was already out of the task
  // bar when the hide asked for `false`. Clearing main's own flag afterwards has the last word.
  if (auto done = app.set_app_taskbar_visible(true); !done)
    return done;
  if (auto done = main.set_skip_taskbar(false); !done)
    return done;
  // Back where it was hidden; the fit below keeps it inside the work area.
  if (auto position = app.state().take_main_hidden_position()) {
    // Taking the position emptied the slot, so a failed move is logged and a later show does not
    // repeat it.
    if (auto moved = main.set_position(*position); !moved) {
      logging::warn(kLogTarget, "[window-visibility] phase=restore_main_position error={}",
                    moved.error());
    }
  }
  if (auto done = main.show(); !done)
    return done;
  (void)main.unminimize();
  return {};
}

// The application back in the dock, main in the task bar, shown and fitted, then the event,
// the focus and the widget out of the way. The fit may wait for the window manager.
void show_main_steps(AppPort& app, Window main, std::string reapply_reason, Done done) {
  if (auto shown = show_main_before_fit(app, main); !shown) {
    done(shown);
    return;
  }
  // The callback may run after this function has returned, so it holds `main`, the reason and
  // `done` by value; `app` is a reference and must outlive it.
  fit_main_window_to_work_area(main, [&app, main, reapply_reason = std::move(reapply_reason),
                                      done = std::move(done)](Result<bool> fitted) {
    if (!fitted) {
      done(fail(fitted.error()));
      return;
    }
    emit_main_window_taskbar_hidden_changed(app, false);
    (void)main.set_focus();
    // Main has been shown, so the widget is hidden without consulting the rule, and no new manual
    // preference is stored.
    if (auto hidden = hide_widget_window_internal(app); !hidden) {
      done(hidden);
      return;
    }
    done(reapply_last_unread_projection(app, reapply_reason));
  });
}

Result<void> hide_main_window_to_widget(AppPort& app, WidgetManualPreference preference) {
  auto main = get_window(app, "main");
  if (!main)
    return fail(main.error());
  if (auto done = hide_main_to_widget_steps(app, *main); !done)
    return done;
  // Set before the sync below, which asks is_widget_manually_hidden for its decision.
  if (auto applied = apply_widget_manual_preference(app, preference); !applied) {
    return fail(applied.error());
  }
  return sync_widget_visibility_for_main_window_state(app);
}

}  // namespace

Result<void> sync_widget_visibility_for_main_window_state(AppPort& app) {
  auto main = get_window(app, "main");
  if (!main)
    return fail(main.error());
  auto visible = main->is_visible();
  if (!visible)
    return fail(visible.error());
  auto minimized = main->is_minimized();
  if (!minimized)
    return fail(minimized.error());
  // With the session on and no manual hide, a main that is visible and minimized gives Show;
  // visible and not minimized gives Hide.
  const WidgetVisibilityAction action =
      widget_visibility_action(is_widget_manually_hidden(app),
                               app.state().widget_session_enabled.load(), *visible, *minimized);
  logging::info(kLogTarget,
                "[WidgetPosition] phase=visibility_sync main_visible={} main_minimized={} "
                "action={}",
                *visible, *minimized, to_text(action));
  Result<void> result = action == WidgetVisibilityAction::Hide ? hide_widget_window_internal(app)
                                                               : show_widget_window_internal(app);
  log_widget_window_state("visibility_sync_after", app);
  return result;
}

// Uses find_window because get_window would build a missing widget just to hide it; having none
// counts as success.
Result<void> hide_widget_window_internal(AppPort& app) {
  auto widget = app.find_window("widget");
  if (!widget)
    return {};
  return widget->hide();
}

// Builds the widget when it is missing. An error from the unread projection is returned even
// though the widget has been shown by then.
Result<void> show_widget_window_internal(AppPort& app) {
  auto widget = get_window(app, "widget");
  if (!widget)
    return fail(widget.error());
  if (auto done = widget->show(); !done)
    return done;
  (void)widget->set_focus();
  return reapply_last_unread_projection(app, "show_widget_window_after_show");
}

void emit_main_window_taskbar_hidden_changed(AppPort& app, bool hidden) {
  (void)app.emit(std::string(kTaskbarHiddenChangedEvent), hidden);
}

// Asks for the widget even after an earlier manual hide, but with the session off the sync still
// hides it.
Result<void> hide_to_widget(AppPort& app) {
  return hide_main_window_to_widget(app, WidgetManualPreference::Visible);
}

Result<void> hide_main_window_respecting_widget_preference(AppPort& app) {
  return hide_main_window_to_widget(app, WidgetManualPreference::Keep);
}

// Each early return calls `done` at once; past those, show_main_steps takes it over inside the
// callback, so it runs once on every path.
void show_main_window(AppPort& app, Done done) {
  auto found = get_window(app, "main");
  if (!found) {
    done(fail(found.error()));
    return;
  }
  Window main = std::move(*found);
  log_window_state("show_main_window_before", main);
  log_window_diagnostics("show_main_window_before_apply", main);
  if (auto applied = apply_main_window_min_size(main); !applied) {
    done(applied);
    return;
  }
  log_window_diagnostics("show_main_window_after_apply", main);
  show_main_steps(app, main, "show_main_window_after_show",
                  [main, done = std::move(done)](Result<void> shown) {
                    if (shown)
                      log_window_state("show_main_window_after", main);
                    done(std::move(shown));
                  });
}

void toggle_main_window(AppPort& app, Done done) {
  auto found = get_window(app, "main");
  if (!found) {
    done(fail(found.error()));
    return;
  }
  Window main = std::move(*found);
  log_window_state("toggle_main_window_before", main);
  auto visible = main.is_visible();
  if (!visible) {
    done(fail(visible.error()));
    return;
  }
  auto minimized = main.is_minimized();
  if (!minimized) {
    done(fail(minimized.error()));
    return;
  }
  // A minimized main counts as off screen: visible=true with minimized=true goes on to the show
  // below.
  if (*visible && !*minimized) {
    if (auto hidden = hide_main_to_widget_steps(app, main); !hidden) {
      done(hidden);
      return;
    }
    if (auto shown = show_widget_window(app); !shown) {
      done(shown);
      return;
    }
    log_window_state("toggle_main_window_after_hide", main);
    done({});
    return;
  }
  show_main_steps(app, main, "toggle_main_window_after_show",
                  [main, done = std::move(done)](Result<void> shown) {
                    if (shown)
                      log_window_state("toggle_main_window_after_show", main);
                    done(std::move(shown));
                  });
}

// Stores a wish and does not force the widget up: while main is on screen the sync still answers
// Hide.
Result<void> show_widget_window(AppPort& app) {
  if (auto applied = apply_widget_manual_preference(app, WidgetManualPreference::Visible);
      !applied) {
    return fail(applied.error());
  }
  Result<void> result = sync_widget_visibility_for_main_window_state(app);
  log_widget_window_state("show_widget_window", app);
  return result;
}

// No sync is needed, since a manual hide gives Hide whatever main's state; main is therefore
// neither queried nor built.
Result<void> hide_widget_window(AppPort& app) {
  if (auto applied = apply_widget_manual_preference(app, WidgetManualPreference::Hidden);
      !applied) {
    return fail(applied.error());
  }
  Result<void> result = hide_widget_window_internal(app);
  log_widget_window_state("hide_widget_window", app);
  return result;
}

// The store comes first because the sync loads this switch; turning it off hides the widget,
// turning it on shows it if the other conditions allow.
Result<void> set_widget_session_enabled(AppPort& app, bool enabled) {
  app.state().widget_session_enabled.store(enabled, std::memory_order_seq_cst);
  return sync_widget_visibility_for_main_window_state(app);
}

Result<Json> get_main_window_taskbar_hidden_state(AppPort& app) {
  auto main = get_window(app, "main");
  if (!main)
    return fail(main.error());
  auto visible = main->is_visible();
  if (!visible)
    return fail(visible.error());
  return Json{{"hidden", !*visible}};
}

}  // namespace lumo::native::window
