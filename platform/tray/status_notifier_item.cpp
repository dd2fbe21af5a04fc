// org.kde.StatusNotifierItem over GDBus, with the Ayatana label extension for the text beside
// the icon.
#include <unistd.h>

#include <atomic>

#include "lumo/gerror_text.h"
#include "platform/tray/tray_internal.h"

namespace lumo::platform::tray {
namespace {

// Exports one tray item on D-Bus and keeps it registered with the StatusNotifierWatcher. start()
// exports the object, then requests its bus name and watches for the watcher; when both are there,
// the item registers, and does so again if the watcher returns. Setters store the new value before
// they emit a signal, because hosts answer the signal by reading the property. Results and clicks
// leave through ItemCallbacks. The fields have no lock, so the object belongs to the thread whose
// main context runs its GDBus callbacks.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
    <signal name="XAyatanaNewLabel">
      <arg name="label" type="s"/>
      <arg name="guide" type="s"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_interface_info() {
  // Parsed once, on first use, and never freed, so the returned interface pointer stays valid for
  // the life of the process. The XML is a constant, so a parse failure is a programming error and
  // asserts.
  static GDBusNodeInfo* node = [] {
    GDBusNodeInfo* parsed = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    g_assert(parsed != nullptr);
    return parsed;
  }();
  return node->interfaces[0];
}

// Items made by this process so far: the n of the bus name.
std::atomic<int> g_items_made{0};

// Returns a reference that the caller must release with g_variant_unref().
GVariant* pixmaps_variant(const std::vector<IconPixmap>& icon) {
  GVariantBuilder builder;
  // The full type is given up front, so an empty icon list still yields a valid empty array.
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const IconPixmap& pixmap : icon) {
    // The pixel bytes are copied into the variant, so it does not depend on the vector afterwards.
    // The @ in the format below inserts this ready-made value, and the builder takes over its
    // floating reference.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height, bytes);
  }
  return g_variant_ref_sink(g_variant_builder_end(&builder));
}

// GDBus holds this object's address as callback data, so it must stay in place from start() until
// the destructor.
class GdbusItem final : public StatusNotifierItem {
 public:
  GdbusItem(GDBusConnection* bus, ItemProperties properties, ItemCallbacks callbacks)
      : m_bus(G_DBUS_CONNECTION(g_object_ref(bus))),
        m_properties(std::move(properties)),
        m_callbacks(std::move(callbacks)),
        m_cancellable(g_cancellable_new()),
        m_bus_name("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
                   std::to_string(++g_items_made)) {
    // Built before start() exports the object, so the first property read already finds an icon.
    m_icon = pixmaps_variant(m_properties.icon);
  }

  ~GdbusItem() override {
    // Cancelling comes first: a registration call still pending then finishes with
    // G_IO_ERROR_CANCELLED, and its callback returns before it touches this object.
    g_cancellable_cancel(m_cancellable);
    // An id of 0 means that step was never reached, as when start() failed at the export. The
    // connection is released last because the object is unregistered through it.
    if (m_watch != 0)
      g_bus_unwatch_name(m_watch);
    if (m_owner != 0)
      g_bus_unown_name(m_owner);
    if (m_registration != 0)
      g_dbus_connection_unregister_object(m_bus, m_registration);
    g_variant_unref(m_icon);
    g_object_unref(m_cancellable);
    g_object_unref(m_bus);
  }

  GdbusItem(const GdbusItem&) = delete;
  GdbusItem& operator=(const GdbusItem&) = delete;

  Result<void> start() {
    static const GDBusInterfaceVTable vtable = {
        &GdbusItem::on_method_call, &GdbusItem::on_get_property, nullptr, {}};
    g_autoptr(GError) error = nullptr;
    // The object is exported before the name is requested, so whoever sees the name finds the
    // object behind it. The null in the vtable is the property setter: every property is
    // read-only.
    m_registration =
        g_dbus_connection_register_object(m_bus, std::string(kItemPath).c_str(),
                                          item_interface_info(), &vtable, this, nullptr, &error);
    if (m_registration == 0)
      return fail("the tray item cannot be exported: " + gerror_text(error));
    // The name arrives asynchronously, after start() has returned. If it is lost, the flag goes
    // back to false and a watcher that appears meanwhile triggers no registration.
    m_owner = g_bus_own_name_on_connection(
        m_bus, m_bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer data) {
          auto* self = static_cast<GdbusItem*>(data);
          self->m_name_owned = true;
          self->register_with_watcher();
        },
        +[](GDBusConnection*, const gchar*, gpointer data) {
          static_cast<GdbusItem*>(data)->m_name_owned = false;
        },
        this, nullptr);
    m_watch = g_bus_watch_name_on_connection(
        m_bus, std::string(kWatcherName).c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
          auto* self = static_cast<GdbusItem*>(data);
          self->m_watcher_present = true;
          self->register_with_watcher();
        },
        +[](GDBusConnection*, const gchar*, gpointer data) {
          auto* self = static_cast<GdbusItem*>(data);
          // GDBus also calls this when no watcher exists at the start. Only a change from present
          // to absent is reported, so that first call stays silent.
          const bool was_present = self->m_watcher_present;
          self->m_watcher_present = false;
          if (was_present && self->m_callbacks.on_host_changed)
            self->m_callbacks.on_host_changed(false, "the StatusNotifierWatcher went away");
        },
        this, nullptr);
    return {};
  }

  void set_tooltip(std::string tooltip) override {
    m_properties.tooltip = std::move(tooltip);
    emit("NewToolTip", nullptr);
  }

  void set_icon(std::vector<IconPixmap> icon) override {
    // The old variant is released after its replacement is in place. A reply that still uses the
    // old one holds its own reference.
    GVariant* previous = m_icon;
    m_icon = pixmaps_variant(icon);
    g_variant_unref(previous);
    m_properties.icon = std::move(icon);
    emit("NewIcon", nullptr);
  }

  void set_label(std::string label) override {
    m_properties.label = std::move(label);
    // Unlike the other two signals, this one carries the values themselves, the label and its
    // guide. The floating tuple is consumed by the emission.
    emit("XAyatanaNewLabel",
         g_variant_new("(ss)", m_properties.label.c_str(), m_properties.label_guide.c_str()));
  }

  [[nodiscard]] const std::string& bus_name() const override { return m_bus_name; }

 private:
  // Once the name is ours and a watcher is there (in either order).
  void register_with_watcher() {
    // Called from both the name and the watcher callbacks. Whichever comes first returns here, and
    // the second one sends the call.
    if (!m_name_owned || !m_watcher_present)
      return;
    g_dbus_connection_call(
        m_bus, std::string(kWatcherName).c_str(), std::string(kWatcherPath).c_str(),
        std::string(kWatcherInterface).c_str(), "RegisterStatusNotifierItem",
        g_variant_new("(s)", m_bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        m_cancellable,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          g_autoptr(GError) error = nullptr;
          g_autoptr(GVariant) reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return;  // the item is gone
          // From here on the item still exists: had the destructor run, the call would have ended
          // as cancelled above.
          auto* self = static_cast<GdbusItem*>(data);
          if (self->m_callbacks.on_host_changed) {
            self->m_callbacks.on_host_changed(
                reply != nullptr,
                reply != nullptr
                    ? std::string()
                    : "the StatusNotifierWatcher refused the item: " + gerror_text(error));
          }
        },
        this);
  }

  // Best effort: the host reads the new value when it sees the signal; a failure is reported
  // once until a signal goes through again.
  void emit(const char* signal, GVariant* parameters) {
    g_autoptr(GError) error = nullptr;
    // The null destination makes this a broadcast. Success means the connection accepted the
    // message, not that a host received it.
    if (g_dbus_connection_emit_signal(m_bus, nullptr, std::string(kItemPath).c_str(),
                                      std::string(kItemInterface).c_str(), signal, parameters,
                                      &error)) {
      m_send_failing = false;
      return;
    }
    // Two failures, a success and another failure give two reports: for the first failure and for
    // the last.
    if (!m_send_failing && m_callbacks.on_send_failed)
      m_callbacks.on_send_failed(std::string(signal) + ": " + gerror_text(error));
    m_send_failing = true;
  }

  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                             gpointer data) {
    auto* self = static_cast<GdbusItem*>(data);
    // The reply goes out before the handler runs, so the host does not wait for on_activate. None
    // of the declared methods returns a value, so an empty reply fits them all.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // ContextMenu, SecondaryActivate and Scroll do nothing: the host opens Menu itself.
    if (g_strcmp0(method, "Activate") == 0 && self->m_callbacks.on_activate)
      self->m_callbacks.on_activate();
  }

  // GDBus takes over the returned value: new variants are handed over floating, and a stored one
  // needs an extra reference.
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError** error, gpointer data) {
    const auto* self = static_cast<GdbusItem*>(data);
    const ItemProperties& p = self->m_properties;
    const std::string_view property(name);
    if (property == "Category")
      return g_variant_new_string(p.category.c_str());
    if (property == "Id")
      return g_variant_new_string(p.id.c_str());
    if (property == "Title")
      return g_variant_new_string(p.title.c_str());
    if (property == "Status")
      return g_variant_new_string("Active");
    if (property == "IconName")
      return g_variant_new_string("");
    // Without this added reference, GDBus would release the one that m_icon owns and a later read
    // would use freed memory.
    if (property == "IconPixmap")
      return g_variant_ref(self->m_icon);
    if (property == "ToolTip") {
      // The tooltip text goes in the third field. The empty pixmap array needs its element type
      // spelled out, since there is no element to infer it from.
      return g_variant_new("(s@a(iiay)ss)", "",
                           g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           p.tooltip.c_str(), "");
    }
    if (property == "ItemIsMenu")
      return g_variant_new_boolean(p.item_is_menu);
    if (property == "Menu")
      return g_variant_new_object_path(std::string(kMenuPath).c_str());
    if (property == "XAyatanaLabel")
      return g_variant_new_string(p.label.c_str());
    if (property == "XAyatanaLabelGuide")
      return g_variant_new_string(p.label_guide.c_str());
    // GDBus passes on only properties declared in kItemXml, and each of those has a branch above.
    // Reaching this means one was added to the XML alone.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
  }

  GDBusConnection* m_bus;
  ItemProperties m_properties;
  ItemCallbacks m_callbacks;
  GCancellable* m_cancellable;
  std::string m_bus_name;
  // An owned reference to the D-Bus form of m_properties.icon, kept so that property reads need
  // not convert the pixels again; set_icon() replaces both.
  GVariant* m_icon = nullptr;
  guint m_registration = 0;
  guint m_owner = 0;
  guint m_watch = 0;
  bool m_name_owned = false;
  bool m_watcher_present = false;
  bool m_send_failing = false;
};

}  // namespace

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(GDBusConnection* bus,
                                                                       ItemProperties properties,
                                                                       ItemCallbacks callbacks) {
  auto item = std::make_unique<GdbusItem>(bus, std::move(properties), std::move(callbacks));
  // On failure the item is destroyed on return, and its destructor undoes only the steps that were
  // taken. Success means exported, not shown: the watcher's answer comes later through
  // on_host_changed.
  if (auto started = item->start(); !started)
    return fail(started.error());
  return std::unique_ptr<StatusNotifierItem>(std::move(item));
}

}  // namespace lumo::platform::tray
