/*
 * Finds font files through fontconfig, opens them with FreeType and answers glyph indexes,
 * advances, bitmaps and ascenders from them. Each face has a FreeType library of its own, so the
 * face's lock is enough to guard both. The pixel size is state inside the face: a method that
 * measures or renders takes the lock, calls set_size and reads the result before letting the lock
 * go. Callers pick a face with choose_face and then pass the glyph number back to that same face,
 * since glyph numbers mean nothing in another one.
 */
#include "screenshot/annotation_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace lumo::screenshot {
namespace {

struct MatchedFile {
  std::string path;
  int index = 0;
  bool operator==(const MatchedFile&) const = default;
};

// Answers the file and face index of the best match for a fontconfig pattern, or nothing when the
// pattern does not parse or the match names no file.
std::optional<MatchedFile> match_font(const char* pattern_text) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
  if (pattern == nullptr)
    return std::nullopt;
  // FcFontMatch expects both substitutions to have been applied to the pattern, the
  // configuration's rules first and the defaults after them.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr)
    return std::nullopt;
  std::optional<MatchedFile> out;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
      index = 0;
    // The string belongs to the match pattern, so the path is copied before the pattern is
    // destroyed below.
    out = MatchedFile{reinterpret_cast<const char*>(file), index};
  }
  FcPatternDestroy(match);
  return out;
}

}  // namespace

struct AnnotationFace::Handles {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  float size = 0;  // the pixel size set last
  // Advances measured so far, by glyph and pixel size: text is measured again on every edit.
  std::unordered_map<std::uint64_t, double> advances;
  // The face goes before the library that made it. The null checks let a load that failed halfway
  // release just what it had opened.
  ~Handles() {
    if (face != nullptr)
      FT_Done_Face(face);
    if (library != nullptr)
      FT_Done_FreeType(library);
  }
};

AnnotationFace::AnnotationFace(std::unique_ptr<Handles> handles) : m_handles(std::move(handles)) {}
AnnotationFace::~AnnotationFace() = default;

std::shared_ptr<AnnotationFace> AnnotationFace::load(const std::filesystem::path& file,
                                                     long index) {
  auto handles = std::make_unique<Handles>();
  if (FT_Init_FreeType(&handles->library) != 0)
    return nullptr;
  if (FT_New_Face(handles->library, file.c_str(), index, &handles->face) != 0)
    return nullptr;
  // A font without a Unicode table is still accepted when FreeType has picked some other charmap;
  // with no charmap at all, no character could be looked up.
  if (FT_Select_Charmap(handles->face, FT_ENCODING_UNICODE) != 0 &&
      handles->face->charmap == nullptr)
    return nullptr;
  return std::shared_ptr<AnnotationFace>(new AnnotationFace(std::move(handles)));
}

// The caller must hold m_lock. The size is remembered only after FreeType accepted it, so a failed
// change is tried again on the next call.
bool AnnotationFace::set_size(float pixel_size) const {
  if (m_handles->size == pixel_size)
    return true;
  // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is one pixel: 16.5 becomes
  // 1056.
  const auto size_26_6 = static_cast<FT_F26Dot6>(std::lround(pixel_size * 64.0f));
  if (FT_Set_Char_Size(m_handles->face, 0, size_26_6, 72, 72) != 0)
    return false;
  m_handles->size = pixel_size;
  return true;
}

std::uint32_t AnnotationFace::glyph_index(char32_t c) const {
  std::lock_guard lock(m_lock);
  return FT_Get_Char_Index(m_handles->face, c);
}

double AnnotationFace::advance(std::uint32_t glyph, float pixel_size) const {
  // Sizes come from requests: past this many entries the table starts again.
  constexpr std::size_t kMaxCachedAdvances = 65536;
  // The glyph fills the upper 32 bits and the bit pattern of the size the lower 32, so sizes that
  // differ by a fraction keep separate entries.
  const std::uint64_t key =
      (std::uint64_t{glyph} << 32) | std::uint64_t{std::bit_cast<std::uint32_t>(pixel_size)};
  std::lock_guard lock(m_lock);
  auto& advances = m_handles->advances;
  if (const auto found = advances.find(key); found != advances.end())
    return found->second;
  // A failure answers 0 without being cached. Hinting is off so that the advance scales with the
  // size instead of snapping to the pixel grid.
  if (!set_size(pixel_size) ||
      FT_Load_Glyph(m_handles->face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return 0;
  // The linear advance is a 16.16 fixed-point number: 655360 is 10 pixels.
  const double measured = static_cast<double>(m_handles->face->glyph->linearHoriAdvance) / 65536.0;
  if (advances.size() >= kMaxCachedAdvances)
    advances.clear();
  advances.emplace(key, measured);
  return measured;
}

RenderedGlyph AnnotationFace::render(std::uint32_t glyph, float pixel_size) const {
  std::lock_guard lock(m_lock);
  RenderedGlyph out;
  if (!set_size(pixel_size) || FT_Load_Glyph(m_handles->face, glyph, FT_LOAD_RENDER) != 0)
    return out;
  const FT_GlyphSlot slot = m_handles->face->glyph;
  out.advance = static_cast<double>(slot->linearHoriAdvance) / 65536.0;
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  const FT_Bitmap& bitmap = slot->bitmap;
  // The advance and the offsets are already filled in here, so a glyph without a grey bitmap, such
  // as a space, still moves the pen.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.buffer == nullptr)
    return out;
  out.width = bitmap.width;
  out.height = bitmap.rows;
  out.coverage.resize(std::size_t{out.width} * out.height);
  for (std::uint32_t row = 0; row < out.height; ++row) {
    // With a negative pitch the buffer starts at the bottom row. For pitch -8 and 3 rows, row 0 is
    // read at buffer + 16, which keeps the coverage top-down.
    const unsigned char* source =
        bitmap.pitch >= 0 ? bitmap.buffer + std::ptrdiff_t{bitmap.pitch} * row
                          : bitmap.buffer - std::ptrdiff_t{bitmap.pitch} * (out.height - 1 - row);
    // Only the width is copied, so padding at the end of a source row is dropped.
    std::copy_n(source, out.width, out.coverage.data() + std::size_t{row} * out.width);
  }
  return out;
}

std::int32_t AnnotationFace::ascender(float pixel_size) const {
  std::lock_guard lock(m_lock);
  if (!set_size(pixel_size))
    return 0;
  return static_cast<std::int32_t>(std::lround(m_handles->face->size->metrics.ascender / 64.0));
}

FaceGlyph choose_face(const AnnotationFonts& fonts, char32_t c) {
  for (const auto& face : fonts) {
    if (const auto glyph = face->glyph_index(c); glyph != 0)
      return {face.get(), glyph};
  }
  return {fonts.empty() ? nullptr : fonts.front().get(), 0};
}

// The static local is initialised once even when threads race for it. An empty result is kept as
// well.
const AnnotationFonts& system_annotation_fonts() {
  static const AnnotationFonts fonts = [] {
    AnnotationFonts out;
    if (FcInit() == FcFalse)
      return out;
    std::vector<MatchedFile> loaded;
    for (const char* pattern : {"sans-serif", "sans-serif:lang=zh-cn"}) {
      auto file = match_font(pattern);
      // Both patterns may resolve to the same file and index; a second copy would only be searched
      // in vain.
      if (!file || std::find(loaded.begin(), loaded.end(), *file) != loaded.end())
        continue;
      if (auto face = AnnotationFace::load(file->path, file->index)) {
        loaded.push_back(*file);
        out.push_back(std::move(face));
      }
    }
    return out;
  }();
  return fonts;
}

}  // namespace lumo::screenshot
