// Plugins the application registers itself, in its own order. (The event, window, webview and
// app plugins are always present.)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/framework/app_handle.h"
#include "lumo/framework/plugin.h"

namespace lumo::framework::plugins {

// Another launch of the application: its argument list (argv[0] first) and working directory.
// Runs on a worker of the runtime; the other launch has already ended.
using SecondLaunchCallback =
    std::function<void(const AppHandle& app, std::vector<std::string> args, std::string cwd)>;

// Keeps one running process: a second launch forwards its arguments over D-Bus and exits.
std::unique_ptr<Plugin> single_instance(SecondLaunchCallback callback);

// The URLs (of the configured schemes) the application was opened with:
// "plugin:deep-link|get_current", and the event "deep-link://new-url" with a JSON array of URLs
// when another launch brings some.
std::unique_ptr<Plugin> deep_link();
// Whether `url` is "<scheme>:<rest>" with a non-empty rest for one of `schemes` (lower-case
// names, compared without case).
bool is_deep_link_url(std::string_view url, const std::vector<std::string>& schemes);

// "plugin:dialog|open": the system file dialog. `on_picked`, when given, hears the paths the user
// chose (main thread) before the page receives them.
using PickedPaths = std::function<void(const std::vector<std::string>& paths)>;
std::unique_ptr<Plugin> dialog(PickedPaths on_picked = {});

}  // namespace lumo::framework::plugins
