// "plugin:app|…": the application's name, version and identifier.
#include "lumo/framework/app_handle.h"
#include "plugins/builtin.h"

namespace lumo::framework::plugins {
namespace {

class AppPlugin final : public Plugin {
 public:
  std::string name() const override { return "app"; }

  const PluginCommands& commands() const override { return m_commands; }

 private:
  // The handlers capture nothing: each reads its value from the AppHandle that arrives with the
  // request and answers before returning, so the plugin holds no application state and needs no
  // setup. Being a member, the table stays valid for callers of commands() as long as the plugin
  // lives.
  const PluginCommands m_commands = {
      {"name", [](InvokeRequest request,
                  Resolver resolver) { resolver.resolve(request.app.product_name()); }},
      {"version",
       [](InvokeRequest request, Resolver resolver) { resolver.resolve(request.app.version()); }},
      {"identifier", [](InvokeRequest request,
                        Resolver resolver) { resolver.resolve(request.app.identifier()); }},
  };
};

}  // namespace

std::unique_ptr<Plugin> app_plugin() {
  return std::make_unique<AppPlugin>();
}

}  // namespace lumo::framework::plugins
