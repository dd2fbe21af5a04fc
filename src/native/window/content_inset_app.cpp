#include "logging/logging.h"
#include "native/window/content_inset.h"
#include "native/window/window_diagnostics.h"

namespace lumo::native::window {

namespace {

Result<ContentLayoutInset> measure_main(const framework::AppHandle& app) {
  auto main = app.get_window("main");
  if (!main)
    return fail(std::string("window not found: main"));
  return main->content_inset();
}

}  // namespace

Result<ContentLayoutInset> get_main_window_content_layout_inset(const framework::AppHandle& app) {
  logging::info(kLogTarget, "[window-layout] phase=get_content_layout_inset_start platform={}",
                "linux");
  auto inset = measure_main(app);
  if (!inset) {
    logging::error(kLogTarget,
                   "[window-layout] phase=get_content_layout_inset_result result=failed error={}",
                   inset.error());
    return inset;
  }
  logging::info(kLogTarget,
                "[window-layout] phase=get_content_layout_inset_result result=ok top={} right={} "
                "bottom={} left={}",
                format_float(inset->top), format_float(inset->right), format_float(inset->bottom),
                format_float(inset->left));
  return inset;
}

}  // namespace lumo::native::window
