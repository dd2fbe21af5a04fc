/*
 * Checks how the sender of an IPC message is classified from the state of its web view and the key
 * it presents. The tests build a WebviewStanding, adjust single fields, pass it with a key to
 * caller_for and inspect the flags and URL of the resulting Caller. Origins and key comparison, on
 * which that classification depends, have small tables of their own.
 */
#include "ipc/caller.h"

#include <gtest/gtest.h>

namespace lumo::framework::ipc {
namespace {

TEST(UrlOrigin, Table) {
  // An origin keeps scheme, host and port, with scheme and host in lower case, and drops user
  // info, path, query and fragment. A URL without both a scheme and a host gives an empty string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"app://localhost/index.html", "app://localhost"},
      {"APP://LocalHost/", "app://localhost"},
      {"https://example.com:8443/a?b#c", "https://example.com:8443"},
      {"http://user:pw@127.0.0.1:3000/x", "http://127.0.0.1:3000"},
      {"app://localhost", "app://localhost"},
      {"app://localhost.evil.com/", "app://localhost.evil.com"},
      {"about:blank", ""},
      {"", ""},
      {"://nohost", ""},
  };
  for (const auto& [url, origin] : cases)
    EXPECT_EQ(url_origin(url), origin) << url;
}

WebviewStanding main_window_at(std::string committed, std::string current) {
  WebviewStanding standing;
  standing.window_label = "main";
  standing.webview_label = "main";
  standing.frame_key = "k3y";
  standing.committed_url = std::move(committed);
  standing.current_url = std::move(current);
  standing.local_origin = "app://localhost";
  return standing;
}

// The committed URL is the document that is loaded, while the current one may already point
// elsewhere. An empty optional key means none was sent, which is a different input from an empty
// string.
struct CallerCase {
  const char* name;
  std::string committed;
  std::string current;
  std::optional<std::string> key;
  bool local;
  std::string url;
};

TEST(CallerFor, OnlyTheTopDocumentOfAnOwnPageIsLocal) {
  // Being local takes both the exact key and a committed URL on the local origin. The reported URL
  // follows the current one for a route change within the page, giving /messages, but stays with
  // the committed one when the current URL belongs to another origin.
  const std::vector<CallerCase> cases = {
      {"own page, own key", "app://localhost/index.html", "app://localhost/index.html", "k3y", true,
       "app://localhost/index.html"},
      {"same-document route change", "app://localhost/index.html", "app://localhost/messages",
       "k3y", true, "app://localhost/messages"},
      {"frame: no key", "app://localhost/index.html", "app://localhost/index.html", std::nullopt,
       false, "app://localhost/index.html"},
      {"frame guessing a key", "app://localhost/index.html", "app://localhost/index.html", "guess",
       false, "app://localhost/index.html"},
      {"key prefix", "app://localhost/index.html", "app://localhost/index.html", "k3", false,
       "app://localhost/index.html"},
      {"empty key", "app://localhost/index.html", "app://localhost/index.html", "", false,
       "app://localhost/index.html"},
      {"remote top document with its key", "https://evil.example/", "https://evil.example/", "k3y",
       false, "https://evil.example/"},
      // A remote document starting a navigation to the application: its messages still come from
      // the remote document that is committed.
      {"remote page while navigating to an own page", "https://evil.example/",
       "app://localhost/index.html", "k3y", false, "https://evil.example/"},
      {"look-alike host", "app://localhost.evil/", "app://localhost.evil/", "k3y", false,
       "app://localhost.evil/"},
      {"nothing committed yet", "", "app://localhost/index.html", "k3y", false, ""},
  };
  for (const auto& c : cases) {
    const Caller caller = caller_for(main_window_at(c.committed, c.current), c.key);
    EXPECT_EQ(caller.is_local_page, c.local) << c.name;
    EXPECT_EQ(caller.url, c.url) << c.name;
    EXPECT_EQ(caller.window_label, "main") << c.name;
    EXPECT_EQ(caller.webview_label, "main") << c.name;
  }
}

// Here the stored key and the sent key are both empty, and keys_equal treats two empty strings as
// equal. The comparison alone would thus accept the sender, so caller_for has to rule out an empty
// key separately.
TEST(CallerFor, WebViewWithoutKeyIsNeverLocal) {
  WebviewStanding standing = main_window_at("app://localhost/", "app://localhost/");
  standing.frame_key.clear();
  EXPECT_FALSE(caller_for(standing, std::string()).is_local_page);
  EXPECT_FALSE(caller_for(standing, std::string()).is_top_document);
}

TEST(CallerFor, OnlyTheTopDocumentKeyMarksTheTopDocument) {
  // A remote top document (a mini-app) carries its key too; a frame carries none.
  WebviewStanding remote = main_window_at("https://mini.example/", "https://mini.example/");
  remote.webview_label = "pexo-child-1";
  // The key settles is_top_document by itself, whereas is_local_page also needs the local origin.
  // A remote page with the right key is therefore top document but not local.
  const Caller top = caller_for(remote, "k3y");
  EXPECT_TRUE(top.is_top_document);
  EXPECT_FALSE(top.is_local_page);
  EXPECT_FALSE(caller_for(remote, std::nullopt).is_top_document);
  EXPECT_FALSE(caller_for(remote, "k3z").is_top_document);
}

TEST(CallerFor, OnFirstOriginOnlyForTheTopDocumentOfTheFirstCommittedOrigin) {
  struct Case {
    const char* name;
    std::string first_origin;
    std::string committed;
    std::optional<std::string> key;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"first page, top key", "http://127.0.0.1:4100", "http://127.0.0.1:4100/mini.html", "k3y",
       true},
      {"another path of the first origin", "http://127.0.0.1:4100",
       "http://127.0.0.1:4100/back.html?x=1", "k3y", true},
      {"navigated to another port", "http://127.0.0.1:4100", "http://127.0.0.1:4101/", "k3y",
       false},
      {"navigated to another host", "http://127.0.0.1:4100", "http://localhost:4100/", "k3y",
       false},
      {"frame of the first origin: no key", "http://127.0.0.1:4100",
       "http://127.0.0.1:4100/mini.html", std::nullopt, false},
      {"frame guessing a key", "http://127.0.0.1:4100", "http://127.0.0.1:4100/mini.html", "k3z",
       false},
      {"nothing committed yet", "", "", "k3y", false},
  };
  for (const auto& c : cases) {
    // Committed and current URL are the same here, so only the first origin and the key decide the
    // outcome.
    WebviewStanding standing = main_window_at(c.committed, c.committed);
    standing.webview_label = "pexo-child-demo";
    standing.first_origin = c.first_origin;
    EXPECT_EQ(caller_for(standing, c.key).on_first_origin, c.expected) << c.name;
  }
}

TEST(CallerFor, DevServerOriginIsTheLocalOrigin) {
  WebviewStanding standing =
      main_window_at("http://localhost:3000/index.html", "http://localhost:3000/index.html");
  standing.local_origin = "http://localhost:3000";
  EXPECT_TRUE(caller_for(standing, "k3y").is_local_page);
  // Only the port changes, from 3000 to 3001, and that is enough to make the page foreign. Both
  // URLs are set so that no trace of the earlier page remains.
  standing.committed_url = standing.current_url = "http://localhost:3001/";
  EXPECT_FALSE(caller_for(standing, "k3y").is_local_page);
}

// A shorter key that is a prefix of the other must not match. Two empty keys do match, so callers
// that treat an empty key as no key must test for that themselves.
TEST(KeysEqual, Table) {
  EXPECT_TRUE(keys_equal("abc", "abc"));
  EXPECT_FALSE(keys_equal("abc", "abd"));
  EXPECT_FALSE(keys_equal("abc", "ab"));
  EXPECT_TRUE(keys_equal("", ""));
}

}  // namespace
}  // namespace lumo::framework::ipc
