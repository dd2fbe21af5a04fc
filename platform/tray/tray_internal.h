// The pieces of the Linux tray (tray.cpp puts them together): the dbusmenu menu, the
// StatusNotifierItem and the XEmbed status icon. Main thread only.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tray/tray.h"

namespace lumo::platform::tray {

inline constexpr std::string_view kItemInterface = "org.kde.StatusNotifierItem";
inline constexpr std::string_view kItemPath = "/StatusNotifierItem";
inline constexpr std::string_view kMenuPath = "/MenuBar";
inline constexpr std::string_view kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr std::string_view kWatcherPath = "/StatusNotifierWatcher";
inline constexpr std::string_view kWatcherInterface = "org.kde.StatusNotifierWatcher";

// The menu as com.canonical.dbusmenu at kMenuPath on the session bus (libdbusmenu-glib).
class DbusMenu {
 public:
  using OnItem = std::function<void(const std::string& id)>;
  static std::unique_ptr<DbusMenu> create(const std::vector<MenuRow>& rows, OnItem on_item);
  virtual ~DbusMenu() = default;
  // The hosts see the change (ItemsPropertiesUpdated); false for an unknown id.
  virtual bool set_label(std::string_view id, const std::string& label) = 0;
};

struct ItemProperties {
  std::string id;
  std::string title;
  std::string category;
  std::string tooltip;
  std::string label;
  std::string label_guide;
  bool item_is_menu = false;
  std::vector<IconPixmap> icon;
};

struct ItemCallbacks {
  std::function<void()> on_activate;
  // The watcher accepted the item (true), or went away or refused it (false, with why).
  std::function<void(bool registered, const std::string& reason)> on_host_changed;
  std::function<void(const std::string& error)> on_send_failed;
};

// org.kde.StatusNotifierItem at kItemPath under "org.kde.StatusNotifierItem-<pid>-<n>",
// registered with every StatusNotifierWatcher that appears.
class StatusNotifierItem {
 public:
  // Fails when the object cannot be exported on `bus`.
  static Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* bus,
                                                            ItemProperties properties,
                                                            ItemCallbacks callbacks);
  virtual ~StatusNotifierItem() = default;

  virtual void set_tooltip(std::string tooltip) = 0;
  virtual void set_icon(std::vector<IconPixmap> icon) = 0;
  virtual void set_label(std::string label) = 0;
  [[nodiscard]] virtual const std::string& bus_name() const = 0;
};

// A GtkStatusIcon for XEmbed system trays, with the same menu as a GtkMenu.
class StatusIcon {
 public:
  using OnItem = std::function<void(const std::string& id)>;
  // Null without a GDK display. `title` names the icon for assistive technologies.
  static std::unique_ptr<StatusIcon> create(const std::string& title,
                                            const std::vector<MenuRow>& rows, OnItem on_item,
                                            std::function<void()> on_activate);
  virtual ~StatusIcon() = default;

  virtual void set_visible(bool visible) = 0;
  virtual void set_tooltip(const std::string& tooltip) = 0;
  virtual void set_icon(const std::vector<IconPixmap>& icon) = 0;
  virtual void set_label(std::string_view id, const std::string& label) = 0;
};

// Whether an XEmbed system tray owns _NET_SYSTEM_TRAY_S<screen> on the default X display.
[[nodiscard]] bool xembed_tray_present();

}  // namespace lumo::platform::tray
