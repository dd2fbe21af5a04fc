// The tray: its creation, the handlers of its menu and icon, and its update for a new unread
// count. Written against three small ports, so it runs the same on the platform's tray
// (tray_platform.h) and on an in-memory tray in the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/result.h"
#include "native/tray/tray_badge.h"
#include "native/tray/tray_texts.h"
#include "native/window/window_port.h"

namespace lumo::native::tray {

// One built tray. Every change may fail with the platform's text.
class TrayBackend {
 public:
  virtual ~TrayBackend() = default;

  virtual Result<void> set_tooltip(const std::string& tooltip) = 0;
  virtual Result<void> set_icon(const RgbaImage& icon) = 0;
  // The icon whose badge shows `figure` (badge_figure of the count), drawn by `draw` unless the
  // tray keeps what it made of that figure's icon before; nothing is shown when `draw` answers
  // nothing. This default draws it every time.
  virtual Result<void> set_badge_icon(std::uint32_t figure,
                                      const std::function<std::optional<RgbaImage>()>& draw) {
    (void)figure;
    auto icon = draw();
    return icon ? set_icon(*icon) : Result<void>{};
  }
  // The short text beside the icon; empty shows none.
  virtual Result<void> set_title(const std::string& title) = 0;
  // Whether the tray's menu holds a text item with this id.
  [[nodiscard]] virtual bool has_menu_item(std::string_view id) const = 0;
  virtual Result<void> set_menu_item_text(std::string_view id, const std::string& text) = 0;
};

// What a tray is built from.
struct TrayConfig {
  std::string id;
  std::vector<TrayMenuEntry> menu;
  std::string tooltip;
  // Off: a left click activates the icon, the secondary click opens the menu.
  bool menu_on_left_click = false;
  std::optional<RgbaImage> icon;
  // Called on the main thread with the chosen item's id.
  std::function<void(std::string_view id)> on_menu_event;
  // Called on the main thread for a left click on the icon.
  std::function<void()> on_activate;
};

// Builds the tray; it then lives until the application ends. Answers the built tray.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  virtual Result<std::shared_ptr<TrayBackend>> build_tray(TrayConfig config) = 0;
};

// What the menu and the icon act on.
class TrayApp {
 public:
  virtual ~TrayApp() = default;

  // Ends the application with this exit code.
  virtual void exit(int code) = 0;
  // Runs a window operation on the asynchronous runtime, with a port that lives until the
  // operation calls its `done`; nobody waits for it and its result, an error text included, is
  // dropped.
  using WindowTask = std::function<void(window::AppPort&, window::Done)>;
  virtual void spawn_window_task(WindowTask operation) = 0;
  // Opens the developer tools of the web view window "main"; nothing when it does not exist.
  virtual void open_main_devtools() = 0;
};

// Builds the tray "tray": its menu (the developer item when `build_environment` selects it),
// tooltip, plain icon (left out when the embedded icon cannot be decoded) and handlers, then
// shows the latest unread count reported before it existed. Fails with the host's text, and then
// writes no closing line.
Result<void> setup_tray(TrayHost& host, std::shared_ptr<TrayApp> app,
                        std::string_view build_environment);

// The menu's handler: quit, the four window items, the developer tools; other ids do nothing.
// Returns at once.
void handle_tray_menu_event(TrayApp& app, std::string_view id);
// A left click on the icon: brings the main window forward.
void handle_tray_activate(TrayApp& app);

// The count the tray was last updated with (for its log line only); process-wide.
struct TrayUnreadCountCell {
  std::mutex mutex;
  std::uint32_t value = 0;
};
[[nodiscard]] TrayUnreadCountCell& tray_unread_count_cell();

// Brings the tray (null: none built yet) in line with the count: tooltip, icon, title, unread
// line. Stops at the first failing change with its text; what changed before stays changed and
// the cell already holds the new count. The image is drawn on the calling thread.
Result<void> update_tray_unread_count(TrayBackend* tray, std::uint32_t count);

}  // namespace lumo::native::tray
