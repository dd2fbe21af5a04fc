/*
 * Answers a window label with the address of its GtkWindow, doing the look-up and the type check
 * together on the main thread and reporting a missing window apart from an unusable handle.
 */
#include "native/call_core/framework_core_window_port.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

namespace lumo::native::call_core {
namespace {

class FrameworkCoreWindowPort final : public CoreWindowPort {
 public:
  explicit FrameworkCoreWindowPort(framework::AppHandle app) : m_app(std::move(app)) {}

  Result<std::uintptr_t, WindowLookupError> native_window(const std::string& label) override {
    // One visit to the main thread: the window cannot go away between the look-up and the check.
    return m_app.run_on_main_thread_sync(
        [this, &label]() -> Result<std::uintptr_t, WindowLookupError> {
          // `label` is captured by reference, which relies on the synchronous call returning only
          // after this has run.
          auto window = m_app.get_window(label);
          if (!window)
            return fail(WindowLookupError{.not_found = true, .description = {}});
          auto handle = window->native_handle();
          if (!handle)
            return fail(WindowLookupError{.not_found = false, .description = handle.error()});
          auto* object = reinterpret_cast<gpointer>(*handle);
          // The type check reads the object's class through the pointer, so it belongs here, while
          // `window` is still held.
          if (object == nullptr || !GTK_IS_WINDOW(object)) {
            return fail(WindowLookupError{
                .not_found = false,
                .description =
                    fmt::format("the native handle of window `{}` is not a GtkWindow", label)});
          }
          return *handle;
        });
  }

 private:
  framework::AppHandle m_app;
};

}  // namespace

// The port keeps its own copy of the handle, so `app` need not outlive this call.
std::unique_ptr<CoreWindowPort> make_framework_core_window_port(const framework::AppHandle& app) {
  return std::make_unique<FrameworkCoreWindowPort>(app);
}

}  // namespace lumo::native::call_core
