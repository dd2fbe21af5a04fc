// The capability check of one "plugin:" command call.
#include <algorithm>

#include "lumo/framework/capability.h"

namespace lumo::framework {
namespace {

// The list must be sorted in plain string order; in an unsorted one the binary search could miss a
// denied command.
bool contains(const std::vector<std::string>& sorted, std::string_view value) {
  return std::binary_search(sorted.begin(), sorted.end(), value, std::less<>{});
}

// For a local page the flag alone decides and the URL is not looked at. For other pages at least
// one pattern must match, so an empty list admits none.
bool page_fits(const ResolvedCapability& capability, std::string_view url, bool is_local_page) {
  if (is_local_page)
    return capability.local;
  return std::any_of(capability.remote_urls.begin(), capability.remote_urls.end(),
                     [&](const std::string& pattern) { return url_matches(pattern, url); });
}

bool label_fits(const ResolvedCapability& capability, std::string_view label) {
  return std::any_of(capability.windows.begin(), capability.windows.end(),
                     [&](const std::string& glob) { return label_matches(glob, label); });
}

// Gives, for example, webview "chat" of window "main" (local page <no URL>), or just the window
// when both labels are equal.
std::string describe_caller(std::string_view label, std::string_view window_label,
                            std::string_view url, bool is_local_page) {
  std::string out = "window \"" + std::string(label) + "\"";
  if (label != window_label && !window_label.empty())
    out = "webview \"" + std::string(label) + "\" of window \"" + std::string(window_label) + "\"";
  out += is_local_page ? " (local page " : " (page ";
  out += url.empty() ? "<no URL>" : std::string(url);
  out += ")";
  return out;
}

}  // namespace

// A call passes if some capability fitting both label and page allows the command and no fitting
// one denies it. Capabilities that do not fit are skipped together with their denials.
Result<void> authorize(const CapabilityTables& tables, std::string_view command,
                       std::string_view window_label, std::string_view webview_label,
                       std::string_view url, bool is_local_page) {
  if (!command.starts_with("plugin:"))
    return fail(std::string(command) + " is not a plugin command");
  // A window's own web view carries the window's label; a child web view its own.
  const std::string_view label = webview_label.empty() ? window_label : webview_label;

  // Remembers the first grant without returning, because a capability later in the list may still
  // deny the command. A denial thus wins whatever the order.
  const ResolvedCapability* granting = nullptr;
  for (const auto& capability : tables.capabilities) {
    if (!label_fits(capability, label) || !page_fits(capability, url, is_local_page))
      continue;
    if (contains(capability.denied, command)) {
      return fail(std::string(command) + " denied on " +
                  describe_caller(label, window_label, url, is_local_page) + " by capability \"" +
                  capability.identifier + "\"");
    }
    if (granting == nullptr && contains(capability.allowed, command))
      granting = &capability;
  }
  if (granting != nullptr)
    return {};

  std::string text = std::string(command) + " not allowed on " +
                     describe_caller(label, window_label, url, is_local_page);
  // The refusal text helps to correct the configuration: it ends in "(needs a or b)" if
  // permissions a and b would allow the command, and says so if none does.
  const auto needed = tables.allowed_by.find(command);
  if (needed == tables.allowed_by.end() || needed->second.empty()) {
    text += ": no permission allows this command";
  } else {
    text += " (needs ";
    for (std::size_t i = 0; i < needed->second.size(); ++i) {
      if (i > 0)
        text += " or ";
      text += needed->second[i];
    }
    text += ")";
  }
  return fail(std::move(text));
}

// A call from a frame is refused before the tables are consulted, so no capability can open
// commands to it. Calls from the top document go on to the full check.
Result<void> authorize(const CapabilityTables& tables, std::string_view command,
                       const Caller& caller) {
  // A frame inherits nothing from the document around it.
  if (!caller.is_top_document) {
    // Repeats the label choice of the other overload, which is not reached on this path, so that
    // both name the caller the same way.
    const std::string_view label =
        caller.webview_label.empty() ? caller.window_label : caller.webview_label;
    return fail(std::string(command) + " not allowed on a frame of " +
                describe_caller(label, caller.window_label, caller.url, false));
  }
  return authorize(tables, command, caller.window_label, caller.webview_label, caller.url,
                   caller.is_local_page);
}

}  // namespace lumo::framework
