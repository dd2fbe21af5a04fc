// Web views without WebKit: each answers the URL the test gave it and keeps the scripts it was
// asked to run, in order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app_core.h"
#include "ipc/webview_host.h"

namespace lumo::framework::testing {

class MemoryWebviewHost final : public ipc::WebviewHost {
 public:
  std::string current_url(const WebviewEntry& entry) const override {
    const auto found = urls.find(entry.label);
    return found == urls.end() ? std::string() : found->second;
  }
  void run_script(const WebviewEntry& entry, const std::string& script) override {
    scripts[entry.label].push_back(script);
  }

  std::map<std::string, std::string> urls;
  std::map<std::string, std::vector<std::string>> scripts;
};

}  // namespace lumo::framework::testing
