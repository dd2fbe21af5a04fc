#include "lib/main_window_actions.h"

namespace lumo::app_lib {
namespace {

Result<framework::Window> main_window(const framework::AppHandle& app) {
  auto window = app.get_window("main");
  if (!window) return fail(std::string("window main not found"));
  return *window;
}

}  // namespace

Result<void> show_main_window(const framework::AppHandle& app) {
  auto window = main_window(app);
  if (!window) return fail(window.error());
  if (auto done = window->unminimize(); !done) return done;
  if (auto done = window->show(); !done) return done;
  return window->set_focus();
}

Result<void> hide_main_window_on_close(const framework::AppHandle& app) {
  auto window = main_window(app);
  if (!window) return fail(window.error());
  return window->hide();
}

}  // namespace lumo::app_lib
