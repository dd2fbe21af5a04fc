/*
 * Checks where a web view may go, given whether it belongs to the application, the local origin
 * and the target URL. An application view keeps its top document on that origin and hands http and
 * https pages elsewhere, while a remote view loads other origins and is refused the application's.
 * Top-level loads, frames and new windows are asked separately, since the same URL can get a
 * different answer from each.
 */
#include "gtk/navigation_policy.h"

#include <gtest/gtest.h>

namespace lumo::framework::gtk {
namespace {

constexpr std::string_view kLocal = "app://localhost";

TEST(NavigationPolicy, ApplicationWebViewsStayOnTheLocalOrigin) {
  struct Case {
    const char* url;
    Navigation top;
  };
  const Case cases[] = {
      {"app://localhost/index.html#/chat", Navigation::Allow},
      {"APP://LOCALHOST/other.html", Navigation::Allow},
      {"about:blank", Navigation::Allow},
      {"https://example.com/", Navigation::OpenExternally},
      {"http://127.0.0.1:8080/file.zip", Navigation::OpenExternally},
      {"app://localhost.evil/", Navigation::Refuse},
      {"file:///etc/passwd", Navigation::Refuse},
      {"data:text/html,hi", Navigation::Refuse},
      {"javascript:alert(1)", Navigation::Refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(top_navigation(true, kLocal, c.url), c.top) << c.url;
    // Their frames may show other origins (payment pages, mini-apps in frames).
    EXPECT_EQ(frame_navigation(true, kLocal, c.url), Navigation::Allow) << c.url;
  }
  EXPECT_EQ(new_window(true, kLocal, "https://example.com/"), Navigation::OpenExternally);
  EXPECT_EQ(new_window(true, kLocal, "app://localhost/index.html"), Navigation::Refuse);
}

TEST(NavigationPolicy, RemoteWebViewsNeverLoadTheApplication) {
  // The app scheme is refused whatever the host, the letter case or the slashes, so comparing with
  // kLocal alone would not be enough.
  for (const char* url : {"app://localhost/index.html", "app://anything/", "App:x"}) {
    EXPECT_EQ(top_navigation(false, kLocal, url), Navigation::Refuse) << url;
    EXPECT_EQ(frame_navigation(false, kLocal, url), Navigation::Refuse) << url;
  }
  EXPECT_EQ(top_navigation(false, kLocal, "https://mini.example/page"), Navigation::Allow);
  EXPECT_EQ(frame_navigation(false, kLocal, "https://other.example/"), Navigation::Allow);
  EXPECT_EQ(new_window(false, kLocal, "https://example.com/"), Navigation::Refuse);
  // With a dev server, its origin is the application's.
  EXPECT_EQ(top_navigation(false, "http://localhost:3000", "http://localhost:3000/"),
            Navigation::Refuse);
  EXPECT_EQ(top_navigation(true, "http://localhost:3000", "http://localhost:3000/#/x"),
            Navigation::Allow);
}

}  // namespace
}  // namespace lumo::framework::gtk
