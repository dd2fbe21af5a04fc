/*
 * Checks the choice between CPU and GPU painting, which is made from the entries of a device
 * folder and passed on in an environment variable. DriFolder builds a temporary folder for this,
 * and PaintingEnvironment clears the variable before a test and restores it afterwards.
 * choose_painting_mode() sets the variable to 1 when the folder has no render node, and leaves it
 * alone when there is one or a value is already set.
 */
#include "gtk/painting_mode.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace lumo::framework::gtk {
namespace {

namespace fs = std::filesystem;
constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// A /dev/dri stand-in holding `entries`, or no folder at all.
class DriFolder {
 public:
  explicit DriFolder(std::optional<std::vector<std::string>> entries) {
    m_root = fs::temp_directory_path() /
             ("lumo-dri-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++));
    fs::create_directories(m_root);
    // The root exists by now but path() does not, which is the missing-folder case; an empty list
    // goes on and gives a folder without entries.
    if (!entries)
      return;
    fs::create_directories(path());
    for (const auto& name : *entries)
      std::ofstream(path() / name).put('\n');
  }
  ~DriFolder() { fs::remove_all(m_root); }
  fs::path path() const { return m_root / "dri"; }

 private:
  static inline int s_next = 0;
  fs::path m_root;
};

// The variable as the process had it, put back after each case.
class PaintingEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = std::getenv(kCpuPainting))
      m_saved = value;
    unsetenv(kCpuPainting);
  }
  void TearDown() override {
    if (m_saved)
      setenv(kCpuPainting, m_saved->c_str(), 1);
    else
      unsetenv(kCpuPainting);
  }
  static std::optional<std::string> current() {
    const char* value = std::getenv(kCpuPainting);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }

 private:
  std::optional<std::string> m_saved;
};

TEST_F(PaintingEnvironment, PaintsOnTheCpuOnlyWithoutAGpuRenderNode) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> entries;
    bool gpu;
  };
  const std::vector<Case> cases = {
      {"no dri folder", std::nullopt, false},
      {"an empty dri folder", std::vector<std::string>{}, false},
      {"a display card without a render node", std::vector<std::string>{"card0"}, false},
      {"a render node", std::vector<std::string>{"card0", "renderD128"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have left the variable at 1, which would be kept as a choice already
    // made.
    unsetenv(kCpuPainting);
    DriFolder dri(c.entries);
    EXPECT_EQ(has_gpu_render_node(dri.path()), c.gpu);
    choose_painting_mode(dri.path());
    EXPECT_EQ(current(), c.gpu ? std::nullopt : std::optional<std::string>("1"));
  }
}

TEST_F(PaintingEnvironment, KeepsAChoiceMadeInTheEnvironment) {
  DriFolder dri(std::vector<std::string>{});
  // Without this value the empty folder would lead to 1.
  setenv(kCpuPainting, "0", 1);
  choose_painting_mode(dri.path());
  EXPECT_EQ(current(), std::optional<std::string>("0"));
}

}  // namespace
}  // namespace lumo::framework::gtk
