// The tray menu over com.canonical.dbusmenu, served by libdbusmenu-glib.
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include "platform/tray/tray_internal.h"

namespace lumo::platform::tray {
namespace {

// Builds the tray menu from a list of rows and serves it on D-Bus at kMenuPath. create() adds the
// rows under one root item and then publishes that root. An activation comes back through the
// library's signal and a per-row Binding to the single OnItem callback, which receives the row's
// id. Later label changes go straight to the item in the served tree.
class LibDbusMenu final : public DbusMenu {
 public:
  explicit LibDbusMenu(OnItem on_item)
      : m_on_item(std::move(on_item)),
        m_server(dbusmenu_server_new(std::string(kMenuPath).c_str())),
        m_root(dbusmenu_menuitem_new()) {}

  ~LibDbusMenu() override {
    // Handlers go first, while the root still keeps the items alive. Their data points into
    // m_bindings, which is freed only after this body has run.
    for (auto& [item, handler] : m_handlers)
      g_signal_handler_disconnect(item, handler);
    g_object_unref(m_server);
    g_object_unref(m_root);
  }

  LibDbusMenu(const LibDbusMenu&) = delete;
  LibDbusMenu& operator=(const LibDbusMenu&) = delete;

  void add(const MenuRow& row) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    if (row.separator) {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    } else {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, row.label.c_str());
      dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, row.enabled);
      // Separators skip this branch, so they have no handler and set_label() cannot find them.
      m_rows.emplace_back(row.id, item);
      const gulong handler = g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                              G_CALLBACK(&LibDbusMenu::on_activated), bind(row.id));
      m_handlers.emplace_back(item, handler);
    }
    // The parent takes its own reference.
    dbusmenu_menuitem_child_append(m_root, item);
    g_object_unref(item);
  }

  void publish() { dbusmenu_server_set_root(m_server, m_root); }

  // Changes the first row that has this id; false means that no row has it and nothing was
  // changed.
  bool set_label(std::string_view id, const std::string& label) override {
    for (auto& [row_id, item] : m_rows) {
      if (row_id == id) {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, label.c_str());
        return true;
      }
    }
    return false;
  }

 private:
  // The signal's data: this menu and the row's id, alive as long as the menu.
  struct Binding {
    LibDbusMenu* menu;
    std::string id;
  };
  gpointer bind(const std::string& id) {
    // Each Binding has its own heap allocation, so the pointer handed to the signal stays valid
    // when the vector grows.
    m_bindings.push_back(std::make_unique<Binding>(Binding{this, id}));
    return m_bindings.back().get();
  }

  static void on_activated(DbusmenuMenuitem*, guint, gpointer data) {
    const auto* binding = static_cast<const Binding*>(data);
    if (binding->menu->m_on_item)
      binding->menu->m_on_item(binding->id);
  }

  OnItem m_on_item;
  DbusmenuServer* m_server;
  DbusmenuMenuitem* m_root;
  // Items with an id; the root holds their references.
  std::vector<std::pair<std::string, DbusmenuMenuitem*>> m_rows;
  std::vector<std::pair<DbusmenuMenuitem*, gulong>> m_handlers;
  std::vector<std::unique_ptr<Binding>> m_bindings;
};

}  // namespace

std::unique_ptr<DbusMenu> DbusMenu::create(const std::vector<MenuRow>& rows, OnItem on_item) {
  auto menu = std::make_unique<LibDbusMenu>(std::move(on_item));
  for (const MenuRow& row : rows)
    menu->add(row);
  // The root is set after the last row is in, so the server starts with the complete menu.
  menu->publish();
  return menu;
}

}  // namespace lumo::platform::tray
