// The application's configuration (frontend/shell) as the generated context delivers it.
#include <gtest/gtest.h>

#include <algorithm>

#include "lumo/framework/context.h"

namespace lumo::framework {
namespace {

// Compares the generated application context with the values the shell relies on: identity, both
// windows, the policy and the capabilities, then a table of calls run through `authorize`. The
// context is built once, on first use, and shared read-only by the tests, so iterators and
// pointers into it stay valid for the whole run. Window tests look their window up by label, while
// the call table uses only the resolved capability tables.
const AppContext& context() {
  static const AppContext built = [] {
    auto result = lumo_generated_context();
    // `ASSERT_TRUE` can't be used in a lambda that returns a value. The failure is recorded here,
    // and the empty context returned below lets later tests fail on their own checks rather than
    // read a missing value.
    EXPECT_TRUE(result.has_value()) << result.error();
    return result.value_or(AppContext{});
  }();
  return built;
}

// Returns a pointer into the shared context, or null when no window has the label, so callers
// assert on it before use.
const WindowConfig* window(std::string_view label) {
  for (const auto& w : context().windows) {
    if (w.label == label)
      return &w;
  }
  return nullptr;
}

TEST(ShellContext, Identity) {
  EXPECT_EQ(context().product_name, "LumoDesktop");
  EXPECT_EQ(context().version, "5.1.16");
  EXPECT_EQ(context().identifier, "com.lumo.desktop");
  EXPECT_EQ(context().deep_link_schemes, (std::vector<std::string>{"lumo", "lumo-desktop"}));
  // The development server address is part of the context even though this is not a development
  // build, as the next check shows.
  EXPECT_EQ(context().dev_server_url, "http://localhost:3000");
  EXPECT_FALSE(context().development);
}

TEST(ShellContext, MainWindow) {
  // Must stop the test on a mismatch, since the next line indexes the list.
  ASSERT_EQ(context().windows.size(), 2u);
  EXPECT_EQ(context().windows[0].label, "main");
  const auto* main = window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->title, "LumoDesktop");
  EXPECT_EQ(main->width, 1280);
  EXPECT_EQ(main->height, 800);
  EXPECT_EQ(main->min_width, 892);
  EXPECT_EQ(main->min_height, 800);
  // Limits and position are optional. An unset one is a different state from 0, so the test asks
  // whether a value is there at all.
  EXPECT_FALSE(main->max_width.has_value());
  EXPECT_FALSE(main->max_height.has_value());
  EXPECT_FALSE(main->x.has_value());
  EXPECT_FALSE(main->center);
  EXPECT_TRUE(main->create);
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(main->resizable);
  EXPECT_TRUE(main->decorations);
  EXPECT_FALSE(main->transparent);
  EXPECT_FALSE(main->always_on_top);
  EXPECT_FALSE(main->skip_taskbar);
  EXPECT_FALSE(main->accept_first_mouse);
  EXPECT_TRUE(main->shadow);
  // `devtools` has three states: on, off and not set. Comparing with `true` also fails when it is
  // not set, which is the state the widget window expects.
  EXPECT_EQ(main->devtools, true);
  EXPECT_TRUE(main->maximizable && main->minimizable && main->closable);
  EXPECT_TRUE(main->focus && main->focusable);
  EXPECT_FALSE(main->fullscreen || main->maximized || main->always_on_bottom ||
               main->visible_on_all_workspaces || main->content_protected);
  EXPECT_TRUE(main->drag_drop);
  EXPECT_TRUE(main->link_previews);
  EXPECT_FALSE(main->incognito || main->zoom_hotkeys);
  // message sounds play without a click first
  EXPECT_TRUE(main->autoplay);
}

TEST(ShellContext, WidgetWindow) {
  const auto* widget = window("widget");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->url, "float.html");
  EXPECT_EQ(widget->title, "LumoDesktop Float");
  EXPECT_EQ(widget->width, 80);
  EXPECT_EQ(widget->height, 80);
  EXPECT_FALSE(widget->min_width.has_value());
  EXPECT_FALSE(widget->max_width.has_value());
  // Passes only if 0 was really configured; an unset position compares unequal to 0.
  EXPECT_EQ(widget->x, 0);
  EXPECT_EQ(widget->y, 300);
  EXPECT_TRUE(widget->create);
  // The widget is created at start but not shown, so something has to show it later. The call
  // table checks that it may use `plugin:window|show`.
  EXPECT_FALSE(widget->visible);
  EXPECT_FALSE(widget->resizable);
  EXPECT_FALSE(widget->decorations);
  EXPECT_TRUE(widget->transparent);
  EXPECT_TRUE(widget->always_on_top);
  EXPECT_TRUE(widget->skip_taskbar);
  EXPECT_TRUE(widget->accept_first_mouse);
  EXPECT_FALSE(widget->shadow);
  EXPECT_FALSE(widget->devtools.has_value());
  EXPECT_FALSE(widget->autoplay);
  EXPECT_TRUE(widget->maximizable && widget->minimizable && widget->closable);
  EXPECT_TRUE(widget->focus && widget->focusable);
  EXPECT_TRUE(widget->drag_drop);
}

TEST(ShellContext, PolicyKeepsDirectiveOrder) {
  // The whole text is compared, so adding, dropping or moving a source fails here and has to be
  // repeated in this string on purpose.
  EXPECT_EQ(csp_text(context().csp),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https:; "
            "media-src 'self' blob: https:; connect-src 'self' ipc: https: wss:; "
            "frame-src 'self' data: https:; font-src 'self' data:; object-src 'none'");
  // Scripts only from the application's own assets; data from any HTTPS host.
  const auto find = [](std::string_view name) {
    return std::find_if(context().csp.begin(), context().csp.end(),
                        [&](const CspDirective& d) { return d.name == name; });
  };
  const auto script = find("script-src");
  const auto connect = find("connect-src");
  // Both iterators are read below, which would be undefined at the end of the list.
  ASSERT_NE(script, context().csp.end());
  ASSERT_NE(connect, context().csp.end());
  EXPECT_EQ(std::count(script->sources.begin(), script->sources.end(), "https:"), 0);
  // The count of exactly one also catches a source that is listed twice.
  EXPECT_EQ(std::count(connect->sources.begin(), connect->sources.end(), "https:"), 1);
}

TEST(ShellContext, ThreeCapabilitiesInOrder) {
  std::vector<std::string> ids;
  for (const auto& c : context().capabilities)
    ids.push_back(c.identifier);
  // Order matters to this comparison, as the tables checked next are addressed by position.
  EXPECT_EQ(ids, (std::vector<std::string>{"default", "pexo-bridge", "pexo-bridge-host"}));
  ASSERT_EQ(context().capability_tables.capabilities.size(), 3u);
  EXPECT_EQ(context().capability_tables.capabilities[0].identifier, "default");
}

TEST(ShellContext, BridgeManifestHasFourPermissionsAndNoDefault) {
  // Works from the manifests stored in the context and not from its finished tables, so it also
  // sees permissions that no capability uses.
  auto expanded = expand_permissions(context().permission_manifests);
  ASSERT_TRUE(expanded) << expanded.error();
  std::vector<std::string> bridge;
  for (const auto& [id, permission] : *expanded) {
    // The colon is part of the prefix, so a manifest whose name merely begins with `pexo-bridge`
    // would not be picked up.
    if (id.starts_with("pexo-bridge:"))
      bridge.push_back(id);
  }
  // Two commands, `request` and `respond`, give an allow and a deny permission each, four in all.
  // A `pexo-bridge:default` would appear as a fifth entry. The list is written in sorted order,
  // the order in which the loop has to meet the keys.
  EXPECT_EQ(bridge,
            (std::vector<std::string>{"pexo-bridge:allow-request", "pexo-bridge:allow-respond",
                                      "pexo-bridge:deny-request", "pexo-bridge:deny-respond"}));
  EXPECT_EQ(expanded->at("pexo-bridge:deny-request").denied,
            (std::vector<std::string>{"plugin:pexo-bridge|request"}));
}

// One call and its expected outcome. `window` and `webview` are separate because a mini-app view
// lives inside the window `main` under its own label, and it is judged by that label. With an
// empty `webview` the window label counts instead.
struct CallCase {
  std::string command;
  std::string window;
  std::string webview;
  std::string url;
  bool local;
  bool allowed;
  std::string error_part;  // for refusals
};

// GoogleTest finds this function through the namespace of `CallCase`, so it has to stay beside the
// struct. The table below gives no names to its cases, so they are only numbered, and this text
// shows which call a failing number stands for.
void PrintTo(const CallCase& c, std::ostream* out) {
  *out << c.command << " from " << c.window << "/" << c.webview << " at " << c.url;
}

// Cases using this address also pass `local` as true. The flag is handed over separately; the
// address alone does not make a page local.
constexpr const char* kLocal = "app://localhost/index.html";

class ShellAuthorize : public testing::TestWithParam<CallCase> {};

TEST_P(ShellAuthorize, Decides) {
  const auto& c = GetParam();
  const auto result =
      authorize(context().capability_tables, c.command, c.window, c.webview, c.url, c.local);
  // The two outcomes need different checks, because the error text exists only for a refusal. The
  // assertion in the other branch ends the test before `error()` could be read from an allowed
  // call.
  if (c.allowed) {
    EXPECT_TRUE(result.has_value()) << result.error();
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find(c.error_part), std::string::npos) << result.error();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellAuthorize,
    testing::Values(
        // Window creation: the application's own windows, never a mini-app view.
        CallCase{"plugin:window|create", "call-share-controls", "call-share-controls", kLocal, true,
                 true, ""},
        CallCase{"plugin:window|create", "main", "main", kLocal, true, true, ""},
        CallCase{"plugin:window|create", "main", "pexo-child-1", "https://mini.example.com/", false,
                 false,
                 "plugin:window|create not allowed on webview \"pexo-child-1\" of window \"main\""},
        CallCase{"plugin:window|create", "pexo-child-1", "", "https://mini.example.com/", false,
                 false,
                 "not allowed on window \"pexo-child-1\" (page https://mini.example.com/) (needs "
                 "core:window:allow-create)"},
        // The main window navigated away to a remote page loses its rights.
        CallCase{"plugin:window|create", "main", "main", "https://evil.example/", false, false,
                 "needs core:window:allow-create"},
        // Bridge answers: only "main".
        CallCase{"plugin:pexo-bridge|respond", "main", "main", kLocal, true, true, ""},
        CallCase{"plugin:pexo-bridge|respond", "widget", "widget", kLocal, true, false,
                 "needs pexo-bridge:allow-respond"},
        CallCase{"plugin:pexo-bridge|respond", "call", "call", kLocal, true, false,
                 "respond not allowed"},
        CallCase{"plugin:pexo-bridge|respond", "main", "pexo-child-1", "https://mini.example.com/",
                 false, false, "respond not allowed"},
        // Bridge requests: mini-app views on HTTPS or loopback pages only.
        CallCase{"plugin:pexo-bridge|request", "main", "pexo-child-1",
                 "https://mini.example.com/a?b=1", false, true, ""},
        CallCase{"plugin:pexo-bridge|request", "main", "pexo-child-app",
                 "https://mini.example.com:8443/", false, true, ""},
        CallCase{"plugin:pexo-bridge|request", "main", "pexo-child-x", "http://localhost:5173/card",
                 false, true, ""},
        CallCase{"plugin:pexo-bridge|request", "main", "pexo-child-x", "http://localhost/", false,
                 true, ""},
        CallCase{"plugin:pexo-bridge|request", "main", "pexo-child-x", "http://127.0.0.1:8080/",
                 false, true, ""},
        CallCase{"plugin:pexo-bridge|request", "main", "pexo-child-x", "http://evil.example.com/",
                 false, false, "needs pexo-bridge:allow-request"},
        CallCase{"plugin:pexo-bridge|request", "main", "pexo-child-x", "http://127.0.0.1.evil.com/",
                 false, false, "request not allowed"},
        CallCase{"plugin:pexo-bridge|request", "main", "pexo-child-x",
                 "http://localhost:80@evil.com/", false, false, "request not allowed"},
        CallCase{"plugin:pexo-bridge|request", "main", "pexo-child-x", "ws://localhost:80/", false,
                 false, "request not allowed"},
        CallCase{"plugin:pexo-bridge|request", "main", "pexo-child-x", kLocal, true, false,
                 "request not allowed on webview \"pexo-child-x\" of window \"main\" (local page"},
        CallCase{"plugin:pexo-bridge|request", "main", "main", kLocal, true, false,
                 "request not allowed"},
        CallCase{"plugin:pexo-bridge|request", "main", "mini-1", "https://mini.example.com/", false,
                 false, "request not allowed"},
        // Mini-app views get nothing else.
        CallCase{"plugin:event|listen", "main", "pexo-child-1", "https://mini.example.com/", false,
                 false, "needs core:event:allow-listen"},
        // "call" holds the default capability only.
        CallCase{"plugin:window|is_visible", "call", "call", kLocal, true, true, ""},
        CallCase{"plugin:event|listen", "call", "call", kLocal, true, true, ""},
        CallCase{"plugin:webview|create_webview", "call", "call", kLocal, true, true, ""},
        // What the default capability names, and what it leaves out.
        CallCase{"plugin:dialog|open", "main", "main", kLocal, true, true, ""},
        CallCase{"plugin:dialog|save", "main", "main", kLocal, true, false, "no permission allows"},
        CallCase{"plugin:webview|internal_toggle_devtools", "main", "main", kLocal, true, true, ""},
        CallCase{"plugin:webview|internal_toggle_devtools", "main", "pexo-child-1",
                 "https://mini.example.com/", false, false,
                 "needs core:webview:allow-internal-toggle-devtools"},
        CallCase{"plugin:deep-link|get_current", "widget", "widget", kLocal, true, true, ""},
        CallCase{"plugin:app|version", "widget", "widget", kLocal, true, true, ""},
        CallCase{"plugin:event|emit_to", "call-share-members", "call-share-members", kLocal, true,
                 true, ""},
        // the call window and its overlays size themselves
        CallCase{"plugin:window|set_size", "main", "main", kLocal, true, true, ""},
        CallCase{"plugin:window|set_position", "main", "main", kLocal, true, false,
                 "needs core:window:allow-set-position"},
        CallCase{"plugin:window|hide", "widget", "widget", kLocal, true, false, "hide not allowed"},
        CallCase{"plugin:window|show", "widget", "widget", kLocal, true, true, ""},
        CallCase{"plugin:webview|webview_hide", "main", "main", kLocal, true, true, ""},
        // Other labels and unknown commands.
        CallCase{"plugin:window|is_visible", "settings", "settings", kLocal, true, false,
                 "not allowed on window \"settings\""},
        CallCase{"plugin:nothing|here", "main", "main", kLocal, true, false,
                 "no permission allows this command"},
        CallCase{"update_unread_count", "main", "main", kLocal, true, false,
                 "is not a plugin command"}));

}  // namespace
}  // namespace lumo::framework
