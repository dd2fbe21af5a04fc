// One running process: GtkApplication owns the application's D-Bus name; a second launch hands
// its command line to this process and ends (see App::run). This plugin passes it on.
#include "lumo/framework/builtin_plugins.h"

namespace lumo::framework::plugins {
namespace {

class SingleInstancePlugin final : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondLaunchCallback callback) : m_callback(std::move(callback)) {}

  std::string name() const override { return "single-instance"; }

  void on_second_launch(const AppHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd) override {
    if (!m_callback)
      return;
    app.spawn([callback = m_callback, app, args, cwd] { callback(app, args, cwd); });
  }

 private:
  SecondLaunchCallback m_callback;
};

}  // namespace

std::unique_ptr<Plugin> single_instance(SecondLaunchCallback callback) {
  return std::make_unique<SingleInstancePlugin>(std::move(callback));
}

}  // namespace lumo::framework::plugins
