// update_tray_unread_count through the StatusNotifierItem, with a reader that fetches IconPixmap
// after each update as a host does on NewIcon, beside the floor: tray_icon_image(7, true) plus
// one small property read. Reports the reply bytes per update, and after the table the ratio.
//   scripts/with-display build/bench/bench/tray/lumo_tray_bench
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include "native/tray/tray.h"
#include "native/tray/tray_icon.h"
#include "native/tray/tray_platform.h"
#include "ratio_reporter.h"

namespace {

using namespace lumo::native::tray;

// A property of the item, read on a connection of its own while the main context turns.
gsize read_property(GDBusConnection* reader, const std::string& name, const char* property) {
  // This lives on the stack while the callback holds a pointer to it, so the function must not
  // return before done is set.
  struct Outcome {
    bool done = false;
    gsize bytes = 0;
  } outcome;
  // The call is asynchronous so that this thread can keep turning the main context while the reply
  // is pending. The limit is 5000 ms.
  g_dbus_connection_call(
      reader, name.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierItem", property), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (reply != nullptr) {
          // Counts the serialised reply tuple, without the D-Bus message header. A failed call
          // leaves the count at 0.
          out->bytes = g_variant_get_size(reply);
          g_variant_unref(reply);
        }
        // Set on failure too, otherwise the loop below would never end.
        out->done = true;
      },
      &outcome);
  // TRUE makes each turn sleep until a source is ready, so waiting does not spin.
  while (!outcome.done)
    g_main_context_iteration(nullptr, TRUE);
  return outcome.bytes;
}

struct Fixture {
  Fixture() {
    gtk_init_check(nullptr, nullptr);
    g_autofree gchar* address =
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // A private connection instead of the shared one from g_bus_get. The message-bus flag makes it
    // say Hello and get a unique name of its own.
    reader = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // The host dies with this constructor; the callback moves the backend into the fixture, which
    // keeps it for the benchmarks.
    PlatformTrayHost host(
        "com.lumo.desktop.bench", "LumoDesktop", [](std::function<void()> fn) { fn(); },
        [this](const std::string&, std::shared_ptr<PlatformTrayBackend> tray) {
          backend = std::move(tray);
        });
    struct NoApp final : TrayApp {
      void exit(int) override {}
      void spawn_window_task(WindowTask) override {}
      void open_main_devtools() override {}
    };
    (void)setup_tray(host, std::make_shared<NoApp>(), "prod");
  }
  GDBusConnection* reader = nullptr;
  std::shared_ptr<PlatformTrayBackend> backend;
};

Fixture& fixture() {
  // Built on the first call and shared by both benchmarks. Each calls it before its timed loop, so
  // setup is not measured.
  static Fixture instance;
  return instance;
}

void BM_Floor(benchmark::State& state) {
  Fixture& f = fixture();
  gsize bytes = 0;
  for (auto _ : state) {
    auto image = tray_icon_image(7, true);
    // Keeps the compiler from dropping the otherwise unused image.
    benchmark::DoNotOptimize(image);
    bytes += read_property(f.reader, f.backend->bus_name(), "XAyatanaLabel");
  }
  // Average over the run: 10 replies of 40 bytes report 40.
  state.counters["reply_bytes"] =
      benchmark::Counter(static_cast<double>(bytes) / state.iterations());
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);

void BM_Update(benchmark::State& state) {
  Fixture& f = fixture();
  gsize bytes = 0;
  std::uint32_t count = 7;
  for (auto _ : state) {
    (void)update_tray_unread_count(f.backend.get(), count);
    // Alternates 7, 8, 7, so no update repeats the count before it.
    count = count == 7 ? 8 : 7;
    bytes += read_property(f.reader, f.backend->bus_name(), "IconPixmap");
  }
  state.counters["reply_bytes"] =
      benchmark::Counter(static_cast<double>(bytes) / state.iterations());
}
BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The strings must match the function names, under which BENCHMARK registers them.
  return lumo::bench::run_with_ratio(argc, argv, "BM_Update", "BM_Floor", 1.5);
}
