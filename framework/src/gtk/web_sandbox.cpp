/*
 * Decides whether web processes run inside bubblewrap and turns that on for a web context. A trial
 * start of bubblewrap can run early on its own thread; apply_web_sandbox() later checks the
 * session bus, collects the trial's outcome and lets sandbox_choice() turn the setting and the
 * failure text into one verdict. Throughout, an empty failure text means success.
 */
#include "gtk/web_sandbox.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/spawn.h"
#include "lumo/text.h"

namespace lumo::framework::gtk {
namespace {

// WebKit starts its sandbox with these programs.
constexpr const char* kBubblewrap = "bwrap";
constexpr const char* kDbusProxy = "xdg-dbus-proxy";
// Starting an empty sandbox takes a moment; one that hangs counts as unavailable.
constexpr std::chrono::seconds kProbeTimeLimit{30};

std::string found_program(const char* name) {
  gchar* path = g_find_program_in_path(name);
  std::string out = path ? path : "";
  g_free(path);
  return out;
}

}  // namespace

// Only the exact text "0" turns the sandbox off: a variable that is unset, empty or "false" leaves
// the choice to the probe. The setting wins over a probe failure.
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
  const std::vector<std::string> argv{bwrap,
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
                                      truth.empty() ? std::string("/bin/true") : truth};
  // When the run itself fails, its error text becomes the reason. When bwrap ends with a failure,
  // its own error output is the reason, or its wait status if it printed nothing.
  const auto ran = spawn::run(argv, kProbeTimeLimit);
  std::string failure;
  if (!ran) {
    failure = ran.error();
  } else if (!ran->exited_zero()) {
    failure = std::string(text::trim_unicode(ran->err));
    if (failure.empty())
      failure = fmt::format("bwrap ended with status {}", ran->wait_status);
  }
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
  // GIO hands out a reference to a shared connection. Only whether it could be had matters here,
  // so the reference is given back at once.
  g_object_unref(bus);
  return {};
}

std::shared_future<std::string> start_bubblewrap_probe() {
  if (sandbox_choice(std::getenv("LUMO_WEB_SANDBOX"), "") == SandboxChoice::OffBySetting)
    return {};
  // The last copy of a future from std::async waits for its thread when it is destroyed, so
  // dropping it unread can still block.
  return std::async(std::launch::async, probe_bubblewrap).share();
}

SandboxNote apply_web_sandbox(WebKitWebContext* context, std::shared_future<std::string> probe) {
  const char* setting = std::getenv("LUMO_WEB_SANDBOX");
  const bool off = sandbox_choice(setting, "") == SandboxChoice::OffBySetting;
  std::string failure = off ? std::string() : probe_session_bus();
  // The bus check comes first, so get() waits for the trial only when its outcome can still change
  // the verdict. Calling get() on an invalid future is undefined, hence the valid() test; without
  // a future the trial runs here and blocks the caller.
  if (!off && failure.empty())
    failure = probe.valid() ? probe.get() : probe_bubblewrap();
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
