/*
 * Switches web page painting to the CPU through an environment variable when no GPU render node is
 * found.
 */
#include "gtk/painting_mode.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace lumo::framework::gtk {

namespace {
constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
}  // namespace

bool has_gpu_render_node(const std::filesystem::path& dri_dir) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dri_dir, error);
  if (error)
    return false;
  for (const auto& entry : entries) {
    if (std::string_view(entry.path().filename().native()).starts_with("renderD"))
      return true;
  }
  return false;
}

void choose_painting_mode(const std::filesystem::path& dri_dir) {
  // A variable set to an empty value still counts as set and is kept; a folder that cannot be
  // opened counts as no GPU.
  if (std::getenv(kCpuPainting) == nullptr && !has_gpu_render_node(dri_dir))
    setenv(kCpuPainting, "1", 1);
}

}  // namespace lumo::framework::gtk
