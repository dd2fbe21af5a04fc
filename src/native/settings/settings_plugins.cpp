#include "native/settings/settings_facilities.h"

#include "platform/desktop_entry/exec_line.h"
#include "platform/shortcuts/x11_global_shortcuts.h"

namespace lumo::native::settings {
namespace {

class GlobalShortcutPlugin final : public framework::Plugin {
 public:
  [[nodiscard]] std::string name() const override { return "global-shortcut"; }

  Result<void> setup(const framework::AppHandle& app) override {
    auto facility = std::make_shared<ShortcutFacility>();
    if (auto shortcuts = platform::shortcuts::X11GlobalShortcuts::create()) {
      m_x11 = shortcuts->get();
      facility->shortcuts = std::move(*shortcuts);
    } else {
      facility->unavailable = std::move(shortcuts.error());
    }
    app.manage(std::move(facility));
    return {};
  }

  void on_run_event(const framework::AppHandle&, const framework::RunEvent& event) override {
    if (event.kind == framework::RunEventKind::Exit && m_x11 != nullptr)
      m_x11->release_all();
  }

 private:
  platform::shortcuts::X11GlobalShortcuts* m_x11 = nullptr;  // owned by the managed facility
};

class LaunchAtLoginPlugin final : public framework::Plugin {
 public:
  [[nodiscard]] std::string name() const override { return "autostart"; }

  Result<void> setup(const framework::AppHandle& app) override {
    auto facility = std::make_shared<LaunchAtLoginFacility>();
    facility->entry.folder = platform::autostart::user_autostart_folder();
    facility->entry.file_name = std::string(kDesktopEntryName) + ".desktop";
    facility->entry.name = app.product_name();
    if (auto executable = platform::desktop_entry::current_executable())
      facility->entry.executable = std::move(*executable);
    else
      facility->unavailable = std::move(executable.error());
    app.manage(std::move(facility));
    return {};
  }
};

class NotificationPlugin final : public framework::Plugin {
 public:
  [[nodiscard]] std::string name() const override { return "notification"; }

  Result<void> setup(const framework::AppHandle& app) override {
    app.manage(std::make_shared<NotificationFacility>(
        NotificationFacility{platform::notifications::DesktopNotifications::connect()}));
    return {};
  }
};

}  // namespace

std::unique_ptr<framework::Plugin> global_shortcut_plugin() {
  return std::make_unique<GlobalShortcutPlugin>();
}

std::unique_ptr<framework::Plugin> launch_at_login_plugin() {
  return std::make_unique<LaunchAtLoginPlugin>();
}

std::unique_ptr<framework::Plugin> notification_plugin() {
  return std::make_unique<NotificationPlugin>();
}

}  // namespace lumo::native::settings
