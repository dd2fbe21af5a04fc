#include "native/tray/tray_platform.h"

#include <algorithm>

#include "logging/logging.h"

namespace lumo::native::tray {
namespace {

std::vector<platform::tray::MenuRow> menu_rows(const std::vector<TrayMenuEntry>& entries) {
  std::vector<platform::tray::MenuRow> rows;
  for (const TrayMenuEntry& entry : entries) {
    const bool separator = entry.kind == TrayMenuEntry::Kind::Separator;
    rows.push_back({.id = separator ? std::string() : entry.id,
                    .label = entry.text,
                    .enabled = entry.enabled,
                    .separator = separator});
  }
  return rows;
}

std::vector<platform::tray::IconPixmap> pixmaps_of(const RgbaImage& image) {
  return platform::tray::make_icon_pixmaps(image.width, image.height, image.pixels);
}

}  // namespace

PlatformTrayBackend::PlatformTrayBackend(std::unique_ptr<platform::tray::Tray> tray,
                                         std::vector<std::string> menu_ids,
                                         RunOnMainThread run_on_main)
    : m_tray(std::move(tray)),
      m_menu_ids(std::move(menu_ids)),
      m_run_on_main(std::move(run_on_main)) {}

// Platform trays belong to the main thread; the application's state, which holds this backend,
// is dropped there once the runtime has stopped.
PlatformTrayBackend::~PlatformTrayBackend() = default;

Result<void> PlatformTrayBackend::set_tooltip(const std::string& tooltip) {
  m_run_on_main([&] { m_tray->set_tooltip(tooltip); });
  return {};
}

Result<void> PlatformTrayBackend::set_icon(const RgbaImage& icon) {
  auto pixmaps = pixmaps_of(icon);
  m_run_on_main([&] { m_tray->set_icon(std::move(pixmaps)); });
  return {};
}

Result<void> PlatformTrayBackend::set_badge_icon(
    std::uint32_t figure, const std::function<std::optional<RgbaImage>()>& draw) {
  std::vector<platform::tray::IconPixmap> pixmaps;
  {
    std::lock_guard lock(m_badge_mutex);
    auto kept = m_badge_pixmaps.find(figure);
    if (kept == m_badge_pixmaps.end()) {
      auto icon = draw();
      if (!icon)
        return {};
      kept = m_badge_pixmaps.emplace(figure, pixmaps_of(*icon)).first;
    }
    pixmaps = kept->second;
  }
  m_run_on_main([&] { m_tray->set_icon(std::move(pixmaps)); });
  return {};
}

Result<void> PlatformTrayBackend::set_title(const std::string& title) {
  m_run_on_main([&] { m_tray->set_label(title); });
  return {};
}

bool PlatformTrayBackend::has_menu_item(std::string_view id) const {
  return std::find(m_menu_ids.begin(), m_menu_ids.end(), id) != m_menu_ids.end();
}

Result<void> PlatformTrayBackend::set_menu_item_text(std::string_view id, const std::string& text) {
  Result<void> done;
  m_run_on_main([&] { done = m_tray->set_menu_label(id, text); });
  return done;
}

PlatformTrayHost::PlatformTrayHost(std::string item_id, std::string title,
                                   RunOnMainThread run_on_main, KeepTray keep)
    : m_item_id(std::move(item_id)),
      m_title(std::move(title)),
      m_run_on_main(std::move(run_on_main)),
      m_keep(std::move(keep)) {}

Result<std::shared_ptr<TrayBackend>> PlatformTrayHost::build_tray(TrayConfig config) {
  platform::tray::TrayOptions options{
      .item_id = m_item_id,
      .title = m_title,
      .tooltip = config.tooltip,
      .label_guide = "99+",
      .menu_on_left_click = config.menu_on_left_click,
      .icon = config.icon ? pixmaps_of(*config.icon) : std::vector<platform::tray::IconPixmap>{},
      .menu = menu_rows(config.menu),
      .on_menu_item = [on_menu = config.on_menu_event](const std::string& id) { on_menu(id); },
      .on_activate = config.on_activate,
      .on_host_unavailable =
          [](const std::string& reason) {
            logging::warn(kLogTarget, "[tray] phase=setup_tray_host_unavailable reason={}", reason);
          },
      .on_send_failed =
          [](const std::string& error) {
            logging::warn(kLogTarget, "[tray] phase=update_tray_host_failed error={}", error);
          },
  };
  auto tray = platform::tray::Tray::create(std::move(options));
  if (!tray)
    return fail(tray.error());
  std::vector<std::string> menu_ids;
  for (const TrayMenuEntry& entry : config.menu) {
    if (entry.kind == TrayMenuEntry::Kind::Item)
      menu_ids.push_back(entry.id);
  }
  auto backend =
      std::make_shared<PlatformTrayBackend>(std::move(*tray), std::move(menu_ids), m_run_on_main);
  m_keep(config.id, backend);
  return backend;
}

}  // namespace lumo::native::tray
