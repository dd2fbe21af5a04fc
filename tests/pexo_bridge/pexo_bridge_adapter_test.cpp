// The adapter script as compiled in: the same text whichever folder it was built in.
#include <gtest/gtest.h>

#include <string>

#include "pexo_bridge/pexo_bridge.h"

namespace lumo::pexo_bridge {
namespace {

TEST(PexoBridgeAdapter, NamesItsSourceAndNoFolderOfTheBuildMachine) {
  const std::string script(adapter_script());
  EXPECT_EQ(script.substr(0, script.find('\n')),
            "// Generated from scripts/pexoLegacyBridgeAdapter.ts");
  for (const std::string folder : {LUMO_TEST_SOURCE_DIR, LUMO_TEST_BINARY_DIR})
    EXPECT_EQ(script.find(folder), std::string::npos) << folder;
  EXPECT_EQ(script.find("../"), std::string::npos);
}

}  // namespace
}  // namespace lumo::pexo_bridge
