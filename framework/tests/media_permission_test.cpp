/*
 * Runs user_media_grant over a table of page and request combinations and compares each answer
 * with the expected grant. The first row is the allowed one, audio alone from an own top-level
 * page; the other rows change the view, the page or the request so that the answer becomes Refuse.
 */
#include "gtk/media_permission.h"

#include <gtest/gtest.h>

#include <string>

namespace lumo::framework::gtk {
namespace {

constexpr std::string_view kLocal = "app://localhost";

struct Case {
  std::string label;
  bool local_home;
  bool is_child;
  std::string page;
  MediaRequest request;
  MediaGrant grant;
};

TEST(MediaPermission, GrantsTheMicrophoneToTheApplicationsOwnTopLevelPageOnly) {
  // Video and display are left at their defaults, so this asks for audio alone.
  const MediaRequest mic{.audio = true};
  const Case cases[] = {
      {"own page, microphone", true, false, "app://localhost/#/chat", mic, MediaGrant::Allow},
      {"own page, camera too",
       true,
       false,
       "app://localhost/",
       {.audio = true, .video = true},
       MediaGrant::Refuse},
      {"own page, camera alone",
       true,
       false,
       "app://localhost/",
       {.video = true},
       MediaGrant::Refuse},
      {"own page, screen",
       true,
       false,
       "app://localhost/",
       {.audio = true, .display = true},
       MediaGrant::Refuse},
      {"child web view on the own origin", true, true, "app://localhost/", mic, MediaGrant::Refuse},
      {"remote mini-app", false, false, "https://mini.example/app", mic, MediaGrant::Refuse},
      {"own web view gone elsewhere", true, false, "https://evil.example/", mic,
       MediaGrant::Refuse},
      {"same host, other scheme", true, false, "http://localhost/", mic, MediaGrant::Refuse},
      {"no page yet", true, false, "", mic, MediaGrant::Refuse},
  };
  for (const auto& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch, and the label is what tells the failing
    // row apart.
    EXPECT_EQ(user_media_grant(c.local_home, c.is_child, kLocal, c.page, c.request), c.grant)
        << c.label;
  }
  EXPECT_EQ(user_media_grant(true, false, "", "app://localhost/", mic), MediaGrant::Refuse);
}

}  // namespace
}  // namespace lumo::framework::gtk
