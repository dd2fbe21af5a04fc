// Deep links: URLs of the configured schemes among the launch arguments.
#include <algorithm>
#include <cctype>
#include <mutex>

#include "app_core.h"
#include "lumo/framework/builtin_plugins.h"
#include "plugins/deep_links.h"

namespace lumo::framework::plugins {
namespace {

class DeepLinkPlugin final : public Plugin {
 public:
  std::string name() const override { return "deep-link"; }

  Result<void> setup(const AppHandle& app) override {
    std::lock_guard lock(m_mutex);
    m_schemes = core_of(app)->context.deep_link_schemes;
    // Filters the arguments that on_first_launch stored, so that call has to come first; otherwise
    // m_current starts out empty.
    m_current = deep_link_urls(m_first_args, m_schemes);
    return ok();
  }

  void on_first_launch(const std::vector<std::string>& args) override {
    std::lock_guard lock(m_mutex);
    m_first_args = args;
  }

  void on_second_launch(const AppHandle& app, const std::vector<std::string>& args,
                        const std::string&) override {
    std::vector<std::string> urls;
    {
      // The lock covers only the update and is released before emit, so a listener that reaches
      // get_current during the event does not block on this non-recursive mutex.
      std::lock_guard lock(m_mutex);
      urls = deep_link_urls(args, m_schemes);
      // A launch without links emits nothing and leaves the earlier links in m_current; one with
      // links replaces them rather than adding to them.
      if (urls.empty())
        return;
      m_current = urls;
    }
    (void)app.emit("deep-link://new-url", Json(urls));
  }

  const PluginCommands& commands() const override { return m_commands; }

 private:
  void get_current(const Resolver& resolver) {
    std::lock_guard lock(m_mutex);
    resolver.resolve(m_current.empty() ? Json(nullptr) : Json(m_current));
  }

  // The handler captures this, so the table is tied to this one object.
  const PluginCommands m_commands = {
      {"get_current", [this](InvokeRequest, Resolver resolver) { get_current(resolver); }},
  };
  std::mutex m_mutex;
  std::vector<std::string> m_first_args;
  std::vector<std::string> m_schemes;
  std::vector<std::string> m_current;
};

}  // namespace

bool is_deep_link_url(std::string_view url, const std::vector<std::string>& schemes) {
  const auto colon = url.find(':');
  // Needs text on both sides of the first colon: "app:x" can match, while "app:", ":x" and "app"
  // cannot.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == url.size())
    return false;
  std::string scheme(url.substr(0, colon));
  // Only the URL's scheme is lowered, so "APP:x" matches the entry "app" but an entry "App" would
  // never match. Taking unsigned char keeps tolower defined for bytes above 127.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

std::vector<std::string> deep_link_urls(const std::vector<std::string>& args,
                                        const std::vector<std::string>& schemes) {
  std::vector<std::string> urls;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (is_deep_link_url(args[i], schemes))
      urls.push_back(args[i]);
  }
  return urls;
}

std::unique_ptr<Plugin> deep_link() {
  return std::make_unique<DeepLinkPlugin>();
}

}  // namespace lumo::framework::plugins
