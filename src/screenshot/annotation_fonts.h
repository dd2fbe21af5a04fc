// The faces annotation text is drawn and measured with (FreeType), and the system's list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace lumo::screenshot {

// One glyph rendered at a pixel size: an 8-bit coverage bitmap, row-major.
struct RenderedGlyph {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t left = 0;  // whole pixels from the pen to the bitmap's left edge
  std::int32_t top = 0;   // whole pixels from the baseline up to the bitmap's top row
  double advance = 0;     // fractional advance width
  std::vector<std::uint8_t> coverage;
};

// One parsed face. FreeType faces are not thread-safe: every call takes the face's lock, so the
// overlay (main thread) and a confirmation (blocking pool) may share one.
class AnnotationFace {
 public:
  // The face at `index` of a font file or collection; null when it does not read or parse.
  static std::shared_ptr<AnnotationFace> load(const std::filesystem::path& file, long index = 0);
  ~AnnotationFace();
  AnnotationFace(const AnnotationFace&) = delete;
  AnnotationFace& operator=(const AnnotationFace&) = delete;

  // The glyph index of a character; 0 (the missing glyph) when unmapped.
  [[nodiscard]] std::uint32_t glyph_index(char32_t c) const;
  [[nodiscard]] double advance(std::uint32_t glyph, float pixel_size) const;
  [[nodiscard]] RenderedGlyph render(std::uint32_t glyph, float pixel_size) const;
  // Whole pixels from the top of a line to its baseline.
  [[nodiscard]] std::int32_t ascender(float pixel_size) const;

 private:
  struct Handles;
  explicit AnnotationFace(std::unique_ptr<Handles> handles);
  bool set_size(float pixel_size) const;

  mutable std::mutex m_lock;
  std::unique_ptr<Handles> m_handles;
};

using AnnotationFonts = std::vector<std::shared_ptr<AnnotationFace>>;

// The first face in list order that maps the character, else the first face with glyph 0.
// Empty lists answer a null face.
struct FaceGlyph {
  const AnnotationFace* face = nullptr;
  std::uint32_t glyph = 0;
};
[[nodiscard]] FaceGlyph choose_face(const AnnotationFonts& fonts, char32_t c);

// Loaded once per process: fontconfig's match for "sans-serif", then for
// "sans-serif:lang=zh-cn" (each at the face index fontconfig names; a repeat of the same face
// and files that do not parse are left out). May be empty; never loaded again.
const AnnotationFonts& system_annotation_fonts();

}  // namespace lumo::screenshot
