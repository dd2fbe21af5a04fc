#include "gtk/web_sandbox.h"

#include <fmt/format.h>

#include <cstdlib>
#include <string_view>

namespace lumo::framework::gtk {
namespace {

// WebKit starts its sandbox with these programs.
constexpr const char* kBubblewrap = "bwrap";
constexpr const char* kDbusProxy = "xdg-dbus-proxy";

std::string found_program(const char* name) {
  gchar* path = g_find_program_in_path(name);
  std::string out = path ? path : "";
  g_free(path);
  return out;
}

}  // namespace

SandboxChoice sandbox_choice(const char* setting, std::string_view probe_failure) {
  if (setting != nullptr && std::string_view(setting) == "0")
    return SandboxChoice::OffBySetting;
  return probe_failure.empty() ? SandboxChoice::On : SandboxChoice::Unavailable;
}

std::string probe_bubblewrap() {
  const std::string bwrap = found_program(kBubblewrap);
  if (bwrap.empty())
    return "bwrap is not installed";
  if (found_program(kDbusProxy).empty())
    return "xdg-dbus-proxy is not installed";
  const std::string truth = found_program("true");
  // The namespaces WebKit asks for: a new user (where it may), process and IPC namespace.
  const char* argv[] = {bwrap.c_str(),
                        "--ro-bind",
                        "/",
                        "/",
                        "--unshare-user-try",
                        "--unshare-pid",
                        "--unshare-ipc",
                        "--dev",
                        "/dev",
                        "--proc",
                        "/proc",
                        truth.empty() ? "/bin/true" : truth.c_str(),
                        nullptr};
  gchar* error_output = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const gboolean ran =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                   nullptr, nullptr, &error_output, &status, &error);
  std::string failure;
  if (!ran) {
    failure = error->message;
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    failure = g_strstrip(error_output);
    if (failure.empty())
      failure = fmt::format("bwrap ended with status {}", status);
  }
  g_free(error_output);
  return failure;
}

// WebKit puts a D-Bus proxy of the session bus beside every sandboxed web process and ends the
// application when that proxy cannot start: without a reachable session bus there is no sandbox.
std::string probe_session_bus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string failure = fmt::format("no session bus for the sandbox's D-Bus proxy: {}",
                                      error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    return failure;
  }
  g_object_unref(bus);
  return {};
}

SandboxNote apply_web_sandbox(WebKitWebContext* context) {
  const char* setting = std::getenv("LUMO_WEB_SANDBOX");
  const bool off = sandbox_choice(setting, "") == SandboxChoice::OffBySetting;
  std::string failure = off ? std::string() : probe_session_bus();
  if (!off && failure.empty())
    failure = probe_bubblewrap();
  switch (sandbox_choice(setting, failure)) {
    case SandboxChoice::On:
      webkit_web_context_set_sandbox_enabled(context, TRUE);
      return {false, "[webview] event=sandbox state=on"};
    case SandboxChoice::OffBySetting:
      return {true, "[webview] event=sandbox state=off reason=\"LUMO_WEB_SANDBOX=0\""};
    case SandboxChoice::Unavailable:
      break;
  }
  return {true, fmt::format(
                    "[webview] event=sandbox state=unavailable reason=\"{}\" pages run without it",
                    failure.substr(0, 300))};
}

}  // namespace lumo::framework::gtk
