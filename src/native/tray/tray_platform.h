// The tray ports filled by the Linux tray of platform/tray.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "native/tray/tray.h"
#include "platform/tray/tray.h"

namespace lumo::native::tray {

// Runs a closure on the main thread and returns once it ran (at once when already there).
using RunOnMainThread = std::function<void(std::function<void()>)>;

// One platform tray. The badge image is scaled into the tray's icon sizes on the calling thread;
// the changes themselves run on the main thread.
class PlatformTrayBackend final : public TrayBackend {
 public:
  // `menu_ids`: the ids of the menu's text items.
  PlatformTrayBackend(std::unique_ptr<platform::tray::Tray> tray, std::vector<std::string> menu_ids,
                      RunOnMainThread run_on_main);
  ~PlatformTrayBackend() override;

  Result<void> set_tooltip(const std::string& tooltip) override;
  Result<void> set_icon(const RgbaImage& icon) override;
  Result<void> set_title(const std::string& title) override;
  [[nodiscard]] bool has_menu_item(std::string_view id) const override;
  Result<void> set_menu_item_text(std::string_view id, const std::string& text) override;

  // The item's name on the session bus (empty without one).
  [[nodiscard]] const std::string& bus_name() const { return m_tray->bus_name(); }

 private:
  std::unique_ptr<platform::tray::Tray> m_tray;
  std::vector<std::string> m_menu_ids;
  RunOnMainThread m_run_on_main;
};

// Builds platform trays; called on the main thread.
class PlatformTrayHost final : public TrayHost {
 public:
  // Takes each tray once it is built, with its id; it then lives as long as the taker keeps it.
  using KeepTray =
      std::function<void(const std::string& id, std::shared_ptr<PlatformTrayBackend> tray)>;

  // `item_id` and `title` name the application to the tray host.
  PlatformTrayHost(std::string item_id, std::string title, RunOnMainThread run_on_main,
                   KeepTray keep);

  Result<std::shared_ptr<TrayBackend>> build_tray(TrayConfig config) override;

 private:
  std::string m_item_id;
  std::string m_title;
  RunOnMainThread m_run_on_main;
  KeepTray m_keep;
};

}  // namespace lumo::native::tray
