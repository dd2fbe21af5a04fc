/*
 * Sends notifications to the session bus's notification server and routes the user's answer back
 * to a handler. show runs on a caller's thread: it checks the connection, learns once whether the
 * server reads markup, builds the message, hands it to the main context and waits for the id. The
 * reply callback stores the handler in pending under that id, and on_signal takes it out when an
 * action or a close arrives. pending has no lock because those callbacks run on one main context;
 * only the cached markup answer is guarded by a mutex.
 */
#include "platform/notifications/desktop_notifications.h"

#include <gio/gio.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "lumo/text.h"

namespace lumo::platform::notifications {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

std::string take_error(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown D-Bus error";
  g_clear_error(&error);
  return text;
}

}  // namespace

// Shared by the public object and by each Notify call under way, so it outlives a
// DesktopNotifications that is destroyed while a reply is still due. The connection is set before
// the object is handed out and does not change after, which is why show reads it without a lock.
struct DesktopNotifications::State {
  Options options;
  GDBusConnection* connection = nullptr;
  std::string connect_error;
  GMainContext* context = nullptr;
  guint action_subscription = 0;
  guint closed_subscription = 0;

  // Main context only.
  std::unordered_map<std::uint32_t, ActionHandler> pending;

  std::mutex capabilities_mutex;
  std::optional<bool> markup;  // guarded by capabilities_mutex

  ~State() {
    if (connection != nullptr) {
      g_dbus_connection_signal_unsubscribe(connection, action_subscription);
      g_dbus_connection_signal_unsubscribe(connection, closed_subscription);
      g_object_unref(connection);
    }
    if (context != nullptr)
      g_main_context_unref(context);
  }

  void on_signal(const gchar* signal, GVariant* parameters) {
    if (g_strcmp0(signal, "ActionInvoked") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* key = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &key);
      const auto found = pending.find(id);
      if (found == pending.end())
        return;
      // Moved out and erased before it runs: a second action for the same id finds nothing, and a
      // handler that changes pending cannot pull the entry from under itself.
      ActionHandler handler = std::move(found->second);
      pending.erase(found);
      if (handler)
        handler(key);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      pending.erase(id);
    }
  }

  static void signal_callback(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* signal, GVariant* parameters, gpointer data) {
    if (auto state = static_cast<std::weak_ptr<State>*>(data)->lock())
      state->on_signal(signal, parameters);
  }

  // Each subscription owns a weak_ptr on the heap, freed by GLib through the last argument. A
  // shared_ptr would keep State alive through its own subscription, and the destructor that ends
  // the subscription would never run.
  guint subscribe(const char* signal, const std::shared_ptr<State>& self) {
    return g_dbus_connection_signal_subscribe(
        connection, kBusName, kInterface, signal, kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &State::signal_callback, new std::weak_ptr<State>(self),
        [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
  }
};

std::string dbus_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // NUL goes first because the results are passed on as C strings, which end there. The bytes 61
  // 00 62 FF become ab followed by U+FFFD.
  std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != '\0'; });
  if (text::is_valid_utf8(out))
    return out;
  gchar* valid = g_utf8_make_valid(out.data(), static_cast<gssize>(out.size()));
  std::string repaired(valid);
  g_free(valid);
  return repaired;
}

DesktopNotifications::DesktopNotifications(std::shared_ptr<State> state)
    : m_state(std::move(state)) {}

DesktopNotifications::~DesktopNotifications() = default;

std::shared_ptr<DesktopNotifications> DesktopNotifications::connect(Options options) {
  auto state = std::make_shared<State>();
  state->options = options;
  // GDBus delivers signals on the thread-default context of the subscribing thread, so the same
  // context is kept here for the Notify calls.
  state->context = g_main_context_ref_thread_default();
  GError* error = nullptr;
  state->connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (state->connection == nullptr) {
    state->connect_error = take_error(error);
  } else {
    state->action_subscription = state->subscribe("ActionInvoked", state);
    state->closed_subscription = state->subscribe("NotificationClosed", state);
  }
  return std::shared_ptr<DesktopNotifications>(new DesktopNotifications(std::move(state)));
}

Result<bool> DesktopNotifications::reads_markup() {
  // Held across the bus call: threads that arrive during the first query wait and then use its
  // answer. A failure leaves markup unset, so the next show asks again.
  std::lock_guard lock(m_state->capabilities_mutex);
  if (m_state->markup)
    return *m_state->markup;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      m_state->connection, kBusName, kObjectPath, kInterface, "GetCapabilities", nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
      static_cast<gint>(m_state->options.call_timeout.count()), nullptr, &error);
  if (reply == nullptr)
    return fail(take_error(error));
  GVariantIter* capabilities = nullptr;
  g_variant_get(reply, "(as)", &capabilities);
  bool markup = false;
  const gchar* capability = nullptr;
  while (g_variant_iter_next(capabilities, "&s", &capability))
    markup = markup || g_strcmp0(capability, "body-markup") == 0;
  g_variant_iter_free(capabilities);
  g_variant_unref(reply);
  m_state->markup = markup;
  return markup;
}

namespace {

struct NotifyCall {
  std::shared_ptr<DesktopNotifications::State> state;
  GVariant* parameters = nullptr;
  ActionHandler handler;
  std::promise<Result<std::uint32_t>> answer;

  ~NotifyCall() {
    if (parameters != nullptr)
      g_variant_unref(parameters);
  }
};

}  // namespace

Result<std::uint32_t> DesktopNotifications::show(const Notification& notification,
                                                 ActionHandler on_action) {
  if (m_state->connection == nullptr)
    return fail(m_state->connect_error);
  auto markup = reads_markup();
  if (!markup)
    return fail(std::move(markup.error()));

  std::string body = dbus_text(notification.body);
  // Servers without body-markup would show the entities as they are, so only the others get a < b
  // as a &lt; b. The text is repaired beforehand because the escaping needs valid UTF-8.
  if (*markup) {
    gchar* escaped = g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size()));
    body = escaped;
    g_free(escaped);
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const auto& action : notification.actions) {
    g_variant_builder_add(&actions, "s", dbus_text(action.key).c_str());
    g_variant_builder_add(&actions, "s", dbus_text(action.label).c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!notification.desktop_entry.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(dbus_text(notification.desktop_entry).c_str()));
  }
  // Freed by the reply callback, not here, since a late reply can come after show has given up
  // waiting.
  auto* call = new NotifyCall;
  call->state = m_state;
  call->handler = std::move(on_action);
  // ref_sink turns the floating value into a reference the call owns, which NotifyCall's
  // destructor drops. The 0 asks for a new notification rather than a replacement, and -1 leaves
  // the display time to the server.
  call->parameters = g_variant_ref_sink(
      g_variant_new("(susssasa{sv}i)", dbus_text(notification.app_name).c_str(), 0U,
                    dbus_text(notification.app_icon).c_str(),
                    dbus_text(notification.summary).c_str(), body.c_str(), &actions, &hints, -1));
  // Taken before the hand-off, because from then on the main context may free call at any moment.
  auto answer = call->answer.get_future();

  // Sent from the main context, so the answer is handled there ahead of any signal about it.
  g_main_context_invoke_full(
      m_state->context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<NotifyCall*>(data);
        const auto& state = *call->state;
        g_dbus_connection_call(
            state.connection, kBusName, kObjectPath, kInterface, "Notify", call->parameters,
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
            static_cast<gint>(state.options.call_timeout.count()), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
              GError* error = nullptr;
              GVariant* reply =
                  g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
              if (reply == nullptr) {
                call->answer.set_value(fail(take_error(error)));
                return;
              }
              guint32 id = 0;
              g_variant_get(reply, "(u)", &id);
              g_variant_unref(reply);
              // Stored before the answer is set, so the handler is in place when show returns. An
              // empty handler is stored as well and counts in pending_count.
              call->state->pending[id] = std::move(call->handler);
              call->answer.set_value(id);
            },
            call);
        return G_SOURCE_REMOVE;
      },
      call, nullptr);

  // The call itself is bounded; the margin covers a main loop that is slow to run it.
  if (answer.wait_for(m_state->options.call_timeout * 2) != std::future_status::ready)
    return fail(std::string("the notification server did not answer in time"));
  return answer.get();
}

std::size_t DesktopNotifications::pending_count() const {
  return m_state->pending.size();
}

}  // namespace lumo::platform::notifications
