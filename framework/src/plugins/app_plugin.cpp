// "plugin:app|…": the application's name, version and identifier.
#include "lumo/framework/app_handle.h"
#include "plugins/builtin.h"

namespace lumo::framework::plugins {
namespace {

class AppPlugin final : public Plugin {
 public:
  std::string name() const override { return "app"; }

  bool handle(InvokeRequest request, Resolver resolver) override {
    if (request.command == "name") {
      resolver.resolve(request.app.product_name());
    } else if (request.command == "version") {
      resolver.resolve(request.app.version());
    } else if (request.command == "identifier") {
      resolver.resolve(request.app.identifier());
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> app_plugin() {
  return std::make_unique<AppPlugin>();
}

}  // namespace lumo::framework::plugins
