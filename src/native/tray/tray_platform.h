// The tray ports filled by the Linux tray of platform/tray.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "native/tray/tray.h"
#include "platform/tray/tray.h"

namespace lumo::native::tray {

// Runs a closure on the main thread and returns once it ran (at once when already there).
using RunOnMainThread = std::function<void(std::function<void()>)>;

// One platform tray. The badge image is scaled into the tray's icon sizes on the calling thread;
// the changes themselves run on the main thread. The scaled icons of each badge figure shown are
// kept (at most eleven sets of about 32 KiB), so a count shown before costs no drawing or scaling.
class PlatformTrayBackend final : public TrayBackend {
 public:
  // `menu_ids`: the ids of the menu's text items.
  PlatformTrayBackend(std::unique_ptr<platform::tray::Tray> tray, std::vector<std::string> menu_ids,
                      RunOnMainThread run_on_main);
  ~PlatformTrayBackend() override;

  Result<void> set_tooltip(const std::string& tooltip) override;
  Result<void> set_icon(const RgbaImage& icon) override;
  Result<void> set_badge_icon(std::uint32_t figure,
                              const std::function<std::optional<RgbaImage>()>& draw) override;
  Result<void> set_title(const std::string& title) override;
  [[nodiscard]] bool has_menu_item(std::string_view id) const override;
  Result<void> set_menu_item_text(std::string_view id, const std::string& text) override;

  // The item's name on the session bus (empty without one).
  [[nodiscard]] const std::string& bus_name() const { return m_tray->bus_name(); }

 private:
  std::unique_ptr<platform::tray::Tray> m_tray;
  std::vector<std::string> m_menu_ids;
  RunOnMainThread m_run_on_main;
  std::mutex m_badge_mutex;
  std::map<std::uint32_t, std::vector<platform::tray::IconPixmap>> m_badge_pixmaps;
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
