// The application's configuration as a build for the loopback dev platform generates it: the
// page may open its socket to the platform's loopback origin.
#include <gtest/gtest.h>

#include <algorithm>

#include "lumo/framework/context.h"

namespace lumo::framework {
namespace {

TEST(ShellDevContext, ConnectSrcAddsTheLoopbackForms) {
  auto result = lumo_generated_context();
  ASSERT_TRUE(result.has_value()) << result.error();
  // only the policy: pages still come from the asset table
  EXPECT_FALSE(result->development);
  const auto& csp = result->csp;
  const auto connect = std::find_if(csp.begin(), csp.end(),
                                    [](const CspDirective& d) { return d.name == "connect-src"; });
  ASSERT_NE(connect, csp.end());
  EXPECT_EQ(connect->sources, (std::vector<std::string>{"'self'", "ipc:", "https:", "wss:",
                                                        "http://127.0.0.1:*", "ws://127.0.0.1:*"}));
}

}  // namespace
}  // namespace lumo::framework
