#pragma once

#include <filesystem>

namespace lumo::framework::gtk {

// Whether `dri_dir` (normally /dev/dri) holds a render node of a GPU ("renderD128"...).
bool has_gpu_render_node(const std::filesystem::path& dri_dir);

// Web pages paint on the CPU when the machine has no GPU. WebKit's Skia paints through OpenGL
// by default, which without a GPU is Mesa's software rasteriser: every new web process then
// compiles the painting shaders with LLVM before its first frames, and each frame is painted
// by emulated GL. Skia's own CPU raster paints the same pages without that detour. A choice
// already made in the environment (WEBKIT_SKIA_ENABLE_CPU_RENDERING) is kept. Called before the
// first web process starts: they take the setting from the environment.
void choose_painting_mode(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace lumo::framework::gtk
