// Desktop notifications over D-Bus (org.freedesktop.Notifications on the session bus).
//
// `show` sends Notify and answers the id the server gives. The server's ActionInvoked and
// NotificationClosed signals are subscribed once, from the server alone, and handled on the main
// context of the thread that connected: an action runs the handler given to `show` for that
// id; the id is then forgotten, as it is when the notification closes. No thread waits for the
// user.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/result.h"

namespace lumo::platform::notifications {

struct NotificationAction {
  std::string key;
  std::string label;
};

struct Notification {
  std::string app_name;
  // The icon's name in the icon theme (or a file:// URI): the server shows it beside the text.
  std::string app_icon;
  std::string summary;
  // Plain text: escaped when the server reads markup.
  std::string body;
  std::vector<NotificationAction> actions;
  // The installed desktop entry's name (without ".desktop"): the server takes the application's
  // icon and identity from it. Empty: not sent.
  std::string desktop_entry;
};

// Called on the main context with the key of the action the user chose ("default" for a click
// on the notification itself).
using ActionHandler = std::function<void(const std::string& action_key)>;

// Text as a D-Bus string carries it: NUL dropped, invalid UTF-8 replaced. Other white space stays.
[[nodiscard]] std::string dbus_text(std::string_view text);

class DesktopNotifications {
 public:
  struct Options {
    // Bound on each call to the server.
    std::chrono::milliseconds call_timeout{5000};
  };

  // On the thread whose thread-default main context will handle the signals (the main thread).
  // Never fails: without a session bus, `show` answers the bus error.
  static std::shared_ptr<DesktopNotifications> connect(Options options);
  static std::shared_ptr<DesktopNotifications> connect() { return connect(Options{}); }
  ~DesktopNotifications();

  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Shows the notification and answers its id once the server has given it, or the D-Bus error
  // text. Not on the main context's thread: the answer arrives there. The server's capabilities
  // are read on the first call that reaches it.
  Result<std::uint32_t> show(const Notification& notification, ActionHandler on_action);

  // How many shown notifications still wait for an action or their close (main context).
  [[nodiscard]] std::size_t pending_count() const;

  struct State;

 private:
  explicit DesktopNotifications(std::shared_ptr<State> state);
  Result<bool> reads_markup();

  std::shared_ptr<State> m_state;
};

}  // namespace lumo::platform::notifications
