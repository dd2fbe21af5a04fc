// The Linux tray: one state (tooltip, icon, label, menu) shown through the StatusNotifierItem
// while a watcher has registered it, and through the XEmbed status icon otherwise.
#include "platform/tray/tray.h"

#include <algorithm>
#include <set>

#include "lumo/gerror_text.h"
#include "platform/tray/tray_internal.h"

namespace lumo::platform::tray {
namespace {

// Row ids are the only handle that has_menu_row, set_menu_label and the on_menu_item callback use,
// so each row that is not a separator needs its own. Rows "open", separator, "quit" pass; a second
// "open" fails. An empty menu passes too.
Result<void> check_menu(const std::vector<MenuRow>& rows) {
  std::set<std::string> ids;
  for (const MenuRow& row : rows) {
    if (row.separator)
      continue;
    if (row.id.empty())
      return fail(std::string("a tray menu item has no id"));
    if (!ids.insert(row.id).second)
      return fail("the tray menu has the id " + row.id + " twice");
  }
  return {};
}

// Whether a StatusNotifierWatcher is on the bus now (a short synchronous question, asked once at
// creation so that the XEmbed icon is not shown and hidden again a moment later).
bool watcher_on_bus(GDBusConnection* bus) {
  // Blocks for at most 2000 ms. No error is asked for: a failed or timed-out call leaves the reply
  // null, which counts as no watcher.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", std::string(kWatcherName).c_str()), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr)
    g_variant_get(reply, "(b)", &owned);
  return owned != FALSE;
}

// Keeps the latest tooltip, icon and menu labels in m_options, so that a status icon built long
// after creation still starts from the current state. The callbacks given to the parts capture
// `this`, so the object must stay at one address while they live.
class LinuxTray final : public Tray {
 public:
  explicit LinuxTray(TrayOptions options) : m_options(std::move(options)) {}

  ~LinuxTray() override {
    // The parts go first, while the connection handed to the item is still held and m_options is
    // intact for their callbacks. Left to member destruction, they would outlive the unref below.
    m_item.reset();
    m_menu.reset();
    m_status_icon.reset();
    if (m_bus != nullptr)
      g_object_unref(m_bus);
  }

  // A copy would release the same bus reference twice, and the callbacks would still point at the
  // source object.
  LinuxTray(const LinuxTray&) = delete;
  LinuxTray& operator=(const LinuxTray&) = delete;

  Result<void> start() {
    // The menu is checked before anything is built, so an invalid one fails without touching the
    // bus.
    if (auto checked = check_menu(m_options.menu); !checked)
      return checked;
    g_autoptr(GError) error = nullptr;
    m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (m_bus == nullptr) {
      // The icon is shown before the report because report_host_unavailable looks at m_status_icon
      // to decide whether a host is missing. On this path m_menu and m_item stay null for good,
      // which is why the setters test them.
      show_status_icon();
      report_host_unavailable("no session bus: " + gerror_text(error));
      return {};
    }
    m_menu = DbusMenu::create(m_options.menu, [this](const std::string& id) { menu_item(id); });
    auto item = StatusNotifierItem::create(
        m_bus,
        {.id = m_options.item_id,
         .title = m_options.title,
         .category = m_options.category,
         .tooltip = m_options.tooltip,
         .label = {},
         .label_guide = m_options.label_guide,
         .item_is_menu = m_options.menu_on_left_click,
         .icon = m_options.icon},
        {.on_activate = [this] { activate(); },
         .on_host_changed = [this](bool registered,
                                   const std::string& reason) { host_changed(registered, reason); },
         .on_send_failed =
             [this](const std::string& error) {
               if (m_options.on_send_failed)
                 m_options.on_send_failed(error);
             }});
    if (!item)
      return fail(item.error());
    m_item = std::move(*item);
    // With a watcher present no XEmbed icon is built yet; if the watcher later refuses the item or
    // leaves, host_changed(false) brings the icon up.
    if (!watcher_on_bus(m_bus)) {
      show_status_icon();
      report_host_unavailable("no StatusNotifierWatcher on the session bus");
    }
    return {};
  }

  void set_tooltip(std::string tooltip) override {
    // The stored copy is what show_status_icon uses later. The move comes last, after the other
    // users have read the text.
    m_options.tooltip = tooltip;
    if (m_status_icon)
      m_status_icon->set_tooltip(tooltip);
    if (m_item)
      m_item->set_tooltip(std::move(tooltip));
  }

  void set_icon(std::vector<IconPixmap> icon) override {
    if (m_status_icon)
      m_status_icon->set_icon(icon);
    if (m_item)
      m_item->set_icon(icon);
    // Moved only at the end: doing it earlier would hand an empty vector to the two calls above.
    m_options.icon = std::move(icon);
  }

  void set_label(std::string label) override {
    // XEmbed icons have no text beside them.
    if (m_item)
      m_item->set_label(std::move(label));
  }

  [[nodiscard]] bool has_menu_row(std::string_view id) const override {
    for (const MenuRow& row : m_options.menu) {
      // A separator's id is not checked by check_menu, so a separator must not match even if it
      // carries one.
      if (!row.separator && row.id == id)
        return true;
    }
    return false;
  }

  Result<void> set_menu_label(std::string_view id, std::string label) override {
    // An unknown id fails here, before anything has changed.
    auto row = std::find_if(m_options.menu.begin(), m_options.menu.end(),
                            [&](const MenuRow& r) { return !r.separator && r.id == id; });
    if (row == m_options.menu.end())
      return fail("no tray menu item " + std::string(id));
    // Stored first, so that a status icon built later gets the new label along with the rest of
    // the menu.
    row->label = label;
    if (m_menu)
      m_menu->set_label(id, label);
    if (m_status_icon)
      m_status_icon->set_label(id, label);
    return {};
  }

  [[nodiscard]] const std::string& bus_name() const override {
    // The function returns a reference, so the empty name needs storage that outlives the call.
    static const std::string none;
    return m_item ? m_item->bus_name() : none;
  }

 private:
  void menu_item(const std::string& id) {
    // The owner may leave a callback unset, and calling an empty std::function throws.
    if (m_options.on_menu_item)
      m_options.on_menu_item(id);
  }

  void activate() {
    if (m_options.on_activate)
      m_options.on_activate();
  }

  // Swaps between the two ways of showing the tray. On registration the status icon is hidden but
  // kept, so a later loss of the watcher only has to make it visible again.
  void host_changed(bool registered, const std::string& reason) {
    if (registered) {
      if (m_status_icon)
        m_status_icon->set_visible(false);
      return;
    }
    show_status_icon();
    if (!xembed_tray_present())
      report_host_unavailable(reason);
  }

  // A system tray counts as a host only if there is an icon to put in it; without a display
  // m_status_icon is null and the report goes out.
  void report_host_unavailable(const std::string& reason) {
    // An XEmbed tray shows the icon: that is a host too.
    if (m_status_icon && xembed_tray_present())
      return;
    if (m_options.on_host_unavailable)
      m_options.on_host_unavailable(reason + " and no XEmbed system tray");
  }

  // The XEmbed icon, built on first need; it embeds as soon as a system tray takes it, now or
  // later.
  void show_status_icon() {
    // If creation fails the pointer stays null, so each later call tries again. An existing icon
    // needs no refresh, as the setters update it even while it is hidden.
    if (!m_status_icon) {
      m_status_icon = StatusIcon::create(
          m_options.title, m_options.menu, [this](const std::string& id) { menu_item(id); },
          [this] { activate(); });
      if (!m_status_icon)
        return;  // no display
      m_status_icon->set_tooltip(m_options.tooltip);
      m_status_icon->set_icon(m_options.icon);
    }
    m_status_icon->set_visible(true);
  }

  TrayOptions m_options;
  // Holds one reference, released in the destructor; null without a session bus.
  GDBusConnection* m_bus = nullptr;
  std::unique_ptr<DbusMenu> m_menu;
  std::unique_ptr<StatusNotifierItem> m_item;
  std::unique_ptr<StatusIcon> m_status_icon;
};

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(TrayOptions options) {
  auto tray = std::make_unique<LinuxTray>(std::move(options));
  // The on_host_unavailable callback can run inside start(), before the caller has the Tray. On
  // failure the unique_ptr destroys whatever was already built.
  if (auto started = tray->start(); !started)
    return fail(started.error());
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace lumo::platform::tray
