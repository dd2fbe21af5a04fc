// A plugin: a named piece that adds commands ("plugin:<name>|<command>"), state, an init script
// and reactions to the application's life.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/framework/app_handle.h"
#include "lumo/framework/events.h"
#include "lumo/framework/invoke.h"
#include "lumo/result.h"

namespace lumo::framework {

// One command of a plugin: answers through the resolver, at once or later.
using PluginCommand = std::function<void(InvokeRequest request, Resolver resolver)>;
// A plugin's commands by name ("create" for "plugin:window|create").
using PluginCommands = std::map<std::string, PluginCommand, std::less<>>;

class Plugin {
 public:
  virtual ~Plugin() = default;

  [[nodiscard]] virtual std::string name() const = 0;

  // Runs on the main thread once the event loop is up, in registration order, before any window
  // exists (so before any page can call the plugin). A failure stops start-up.
  virtual Result<void> setup(const AppHandle& app) {
    (void)app;
    return ok();
  }

  // Script injected at document start, in every frame, into the web views it applies to.
  [[nodiscard]] virtual std::string init_script() const { return {}; }
  [[nodiscard]] virtual bool init_script_applies_to(const std::string& webview_label) const {
    (void)webview_label;
    return true;
  }

  // The plugin's own commands, each declared once: a call "plugin:<name>|<command>" that passed
  // the capability check runs the entry of that name; the framework rejects a name the table
  // lacks. Read from the main thread for every call, so built once and never changed.
  [[nodiscard]] virtual const PluginCommands& commands() const {
    static const PluginCommands none;
    return none;
  }

  // A call from a frame never reaches a plugin's command: the framework refuses it. A plugin
  // may name the text of that refusal for one of its commands, so that a page is told in the
  // plugin's own words; empty keeps the framework's text. The call is refused either way.
  [[nodiscard]] virtual std::string frame_refusal(std::string_view command) const {
    (void)command;
    return {};
  }

  // Another launch of the application handed over its arguments (main thread).
  virtual void on_second_launch(const AppHandle& app, const std::vector<std::string>& args,
                                const std::string& cwd) {
    (void)app;
    (void)args;
    (void)cwd;
  }
  // The arguments this process was started with (main thread, before setup).
  virtual void on_first_launch(const std::vector<std::string>& args) { (void)args; }

  virtual void on_run_event(const AppHandle& app, const RunEvent& event) {
    (void)app;
    (void)event;
  }
};

}  // namespace lumo::framework
