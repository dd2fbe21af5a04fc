// A status-bar tray icon on Linux desktops: a StatusNotifierItem with a dbusmenu menu on the
// session bus, and a GtkStatusIcon (XEmbed system tray) while no StatusNotifierWatcher is there.
//
// The item is exported whenever there is a session bus, registers with the watcher when one
// appears (also after a host restart) and gives way to the XEmbed icon while the watcher is gone.
// Neither a missing bus nor a missing host is an error: the tray then waits for one.
//
// A Tray belongs to the main thread: create it, change it and destroy it there; its callbacks
// run there too. `make_icon_pixmaps` may run on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/result.h"

namespace lumo::platform::tray {

// One icon size: width x height pixels, 4 bytes each in the order A, R, G, B (ARGB32 in network
// byte order, as StatusNotifierItem carries it), not premultiplied.
struct IconPixmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> argb;
};

// The sizes a tray host picks from, smallest first.
inline constexpr std::int32_t kIconSizes[] = {16, 22, 32, 48, 64};

// The image (8-bit RGBA, not premultiplied) scaled to each of kIconSizes (area average, so
// edges stay smooth). A square image keeps its shape; another is fitted and centred.
[[nodiscard]] std::vector<IconPixmap> make_icon_pixmaps(std::uint32_t width, std::uint32_t height,
                                                        std::span<const std::uint8_t> rgba);

// One menu row.
struct MenuRow {
  std::string id;  // empty for a separator
  std::string label;
  bool enabled = true;
  bool separator = false;
};

struct TrayOptions {
  std::string item_id;  // StatusNotifierItem "Id"
  std::string title;    // StatusNotifierItem "Title" (the application's name)
  std::string category = "Communications";
  std::string tooltip;
  // The guide of the text beside the icon: its widest expected value.
  std::string label_guide;
  // Off: a click activates the icon and the menu opens on the secondary click.
  bool menu_on_left_click = false;
  std::vector<IconPixmap> icon;
  std::vector<MenuRow> menu;

  // A menu row chosen, by id.
  std::function<void(const std::string& id)> on_menu_item;
  // The icon activated (a left click).
  std::function<void()> on_activate;
  // Diagnostics: no host at creation (with why), or a change that could not be sent to the host
  // (once per outage: the next one is reported after a change went through again).
  std::function<void(const std::string& reason)> on_host_unavailable;
  std::function<void(const std::string& error)> on_send_failed;
};

class Tray {
 public:
  // Fails only when the menu or the item cannot be built (an invalid menu, an object path that
  // is already taken), never for a missing bus or host.
  static Result<std::unique_ptr<Tray>> create(TrayOptions options);

  virtual ~Tray() = default;

  virtual void set_tooltip(std::string tooltip) = 0;
  virtual void set_icon(std::vector<IconPixmap> icon) = 0;
  // The text beside the icon (StatusNotifierItem hosts that show a label); empty shows none.
  virtual void set_label(std::string label) = 0;
  [[nodiscard]] virtual bool has_menu_row(std::string_view id) const = 0;
  // Changes the row's label in place; fails for an id that is not in the menu.
  virtual Result<void> set_menu_label(std::string_view id, std::string label) = 0;

  // "org.kde.StatusNotifierItem-<pid>-<n>", or empty without a session bus.
  [[nodiscard]] virtual const std::string& bus_name() const = 0;
};

}  // namespace lumo::platform::tray
