#include <gtest/gtest.h>

#include "lib/app_lib.h"

namespace lumo::app_lib {
namespace {

const std::vector<std::string> kSchemes = {"lumo", "lumo-desktop"};

TEST(DeepLinkPayload, KeepsOnlyUrlsOfTheConfiguredSchemes) {
  auto links = read_deep_link_payload(
      R"json( ["lumo://open/chat?roomId=1", "LUMO-Desktop://open/pexo", "https://evil.example/",
          "javascript:alert(1)", "lumo:", 7, null] )json",
      kSchemes);
  ASSERT_TRUE(links) << links.error();
  EXPECT_EQ(links->urls,
            (std::vector<std::string>{"lumo://open/chat?roomId=1", "LUMO-Desktop://open/pexo"}));
  EXPECT_EQ(links->ignored, 5u);
  EXPECT_TRUE(read_deep_link_payload("[]", kSchemes)->urls.empty());
}

TEST(DeepLinkPayload, AnythingButAnArrayIsRefused) {
  for (const char* payload : {"", "{}", "\"lumo://x\"", "[", "null"}) {
    EXPECT_FALSE(read_deep_link_payload(payload, kSchemes)) << payload;
  }
}

}  // namespace
}  // namespace lumo::app_lib
