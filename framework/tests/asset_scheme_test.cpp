/*
 * Checks which requests guest_asset_path answers, given a scheme, a path prefix, the full URI and
 * its path. A table pairs requests with the path expected back, or null for a refusal, and two
 * further checks leave the scheme or the prefix empty.
 */
#include "gtk/asset_scheme.h"

#include <gtest/gtest.h>

namespace lumo::framework::gtk {
namespace {

TEST(GuestAssets, AnswerOnlyTheirOwnPathOnTheirOwnOrigin) {
  struct Case {
    const char* uri;
    const char* path;
    const char* expected;  // null: not answered
  };
  // Scheme and host match in any letter case, but a port or a longer host name is refused. The
  // prefix ends in a slash, which keeps /guestbook.html out, and /guest/../index.html is refused
  // although it starts with the prefix.
  const Case cases[] = {
      {"guest://localhost/guest/card.html?x=1", "/guest/card.html", "/guest/card.html"},
      {"GUEST://LocalHost/guest/sdk.js", "/guest/sdk.js", "/guest/sdk.js"},
      {"guest://localhost/index.html", "/index.html", nullptr},
      {"guest://localhost/", "/", nullptr},
      {"guest://localhost/guestbook.html", "/guestbook.html", nullptr},
      {"guest://localhost/guest/../index.html", "/guest/../index.html", nullptr},
      {"guest://localhost/guest/..", "/guest/..", nullptr},
      {"guest://elsewhere/guest/card.html", "/guest/card.html", nullptr},
      {"guest://localhost.evil/guest/card.html", "/guest/card.html", nullptr},
      {"guest://localhost:8080/guest/card.html", "/guest/card.html", nullptr},
      {"guest://localhost", "", nullptr},
      {"app://localhost/guest/card.html", "/guest/card.html", nullptr},
  };
  for (const auto& c : cases) {
    const auto path = guest_asset_path("guest", "/guest/", c.uri, c.path);
    if (c.expected == nullptr)
      EXPECT_FALSE(path.has_value()) << c.uri;
    else
      EXPECT_EQ(path.value_or("(none)"), c.expected) << c.uri;
  }
  // Without a scheme or a prefix nothing is a guest asset.
  EXPECT_FALSE(guest_asset_path("", "/guest/", "guest://localhost/guest/a", "/guest/a"));
  EXPECT_FALSE(guest_asset_path("guest", "", "guest://localhost/guest/a", "/guest/a"));
}

}  // namespace
}  // namespace lumo::framework::gtk
