// The badge drawn into icons of one colour: ring, disc, the seven segments of each digit, "9+",
// other image sizes, and the PNG decoding of the icon.
#include <gtest/gtest.h>
#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "native/tray/tray_badge.h"
#include "native/tray/tray_icon.h"

namespace lumo::native::tray {
namespace {

// Draws badges into icons of a single colour and samples single pixels, so that a shape shows as a
// change from icon to white or red. solid() makes the input, badged_icon() draws, at() reads a
// pixel and name_of() turns it into a word for the failure message; this colour must therefore
// differ from both badge colours. The later tests encode small PNGs with libspng, send them
// through decode_png_rgba(), and finally check tray_icon_image() on the embedded icon.
constexpr Rgba kIconColour{10, 120, 200, 255};

RgbaImage solid(std::uint32_t width, std::uint32_t height, Rgba colour = kIconColour) {
  // The product is widened to size_t before multiplying. A side of 0 gives an empty buffer, and
  // the loop below then does nothing.
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    std::copy(colour.begin(), colour.end(), image.pixels.begin() + static_cast<long>(i));
  return image;
}

Rgba at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  // Rows are stored top to bottom with four bytes per pixel: in a 1024 wide image (775, 85) starts
  // at (85 * 1024 + 775) * 4 = 351260. There is no range check, so the point must lie inside the
  // image.
  const std::size_t offset = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[offset], image.pixels[offset + 1], image.pixels[offset + 2],
          image.pixels[offset + 3]};
}

// Matches are exact, alpha included. A blended edge pixel would be "other", so the tests also pin
// that the shapes have hard edges.
std::string name_of(Rgba colour) {
  if (colour == kWhite)
    return "white";
  if (colour == kBadgeRed)
    return "red";
  if (colour == kIconColour)
    return "icon";
  return "other";
}

TEST(TrayBadge, GeometryFollowsTheSmallerSide) {
  struct Case {
    std::uint32_t width, height;
    std::int32_t radius, margin_x, margin_y, centre_x, centre_y;
  };
  // The centre follows from the other values: x is width - margin_x - radius and y is margin_y +
  // radius. For 1024 x 512 that is 1024 - 85 - 82 = 857 and 42 + 82 = 124. The margins differ
  // there because each goes with its own side.
  for (const Case& c : {Case{1024, 1024, 164, 85, 85, 775, 249},
                        Case{1024, 512, 82, 85, 42, 857, 124}, Case{32, 32, 5, 6, 6, 21, 11}}) {
    const BadgeGeometry g = badge_geometry(c.width, c.height);
    EXPECT_EQ(g.radius, c.radius) << c.width << "x" << c.height;
    EXPECT_EQ(g.margin_x, c.margin_x) << c.width << "x" << c.height;
    EXPECT_EQ(g.margin_y, c.margin_y) << c.width << "x" << c.height;
    EXPECT_EQ(g.centre_x, c.centre_x) << c.width << "x" << c.height;
    EXPECT_EQ(g.centre_y, c.centre_y) << c.width << "x" << c.height;
  }
}

TEST(TrayBadge, WhiteRingAroundTheRedDisc) {
  // A 1 has strokes only at columns 816 to 856, clear of all points sampled here. With the centre
  // at (775, 249) and radius 164, the ring reaches three pixels further, to 167.
  const RgbaImage image = badged_icon(solid(1024, 1024), 1, true);
  EXPECT_EQ(name_of(at(image, 775, 81)), "icon");   // 168 above the centre
  EXPECT_EQ(name_of(at(image, 775, 82)), "white");  // 167
  EXPECT_EQ(name_of(at(image, 775, 84)), "white");  // 165
  EXPECT_EQ(name_of(at(image, 775, 85)), "red");    // 164
  // The same limits hold sideways, so the shape is round and not just right along one axis.
  EXPECT_EQ(name_of(at(image, 775 - 167, 249)), "white");
  EXPECT_EQ(name_of(at(image, 775 + 165, 249)), "white");
  EXPECT_EQ(name_of(at(image, 775 + 168, 249)), "icon");
  // Far from the badge the icon is untouched.
  EXPECT_EQ(name_of(at(image, 100, 900)), "icon");
}

TEST(TrayBadge, EachDigitLightsExactlyItsSegments) {
  // One point per segment that lies in that segment only (at 1024 x 1024): the upper verticals
  // below the top bar, the lower ones above the bottom bar, the bars between the verticals.
  const std::map<char, std::pair<std::uint32_t, std::uint32_t>> probes = {
      {'a', {775, 115}}, {'b', {836, 138}}, {'c', {836, 215}}, {'d', {775, 260}},
      {'e', {713, 215}}, {'f', {713, 138}}, {'g', {775, 183}}};
  // 0 is absent because a count of 0 draws no badge. The 6 keeps its top bar, the 9 its bottom bar
  // and the 7 has no upper left stroke, which are the points where seven-segment styles differ.
  const std::map<std::uint32_t, std::string> segments = {
      {1, "bc"},     {2, "abdeg"}, {3, "abcdg"},   {4, "bcfg"},  {5, "acdfg"},
      {6, "acdefg"}, {7, "abc"},   {8, "abcdefg"}, {9, "abcdfg"}};
  for (const auto& [digit, lit] : segments) {
    const RgbaImage image = badged_icon(solid(1024, 1024), digit, true);
    for (const auto& [segment, point] : probes) {
      // An unlit segment must show the red of the disc. For 2, "abdeg", the points of c and f are
      // expected red and the other five white.
      const bool expected = lit.find(segment) != std::string::npos;
      EXPECT_EQ(name_of(at(image, point.first, point.second)), expected ? "white" : "red")
          << "digit " << digit << " segment " << segment;
    }
  }
}

TEST(TrayBadge, OneHasAGapBetweenItsStrokes) {
  const RgbaImage image = badged_icon(solid(1024, 1024), 1, true);
  // b ends at row 141, c starts at row 204.
  EXPECT_EQ(name_of(at(image, 836, 141)), "white");
  // A 1 lights b and c but not the bar between them, so rows 142 to 203 stay disc.
  EXPECT_EQ(name_of(at(image, 836, 142)), "red");
  EXPECT_EQ(name_of(at(image, 836, 203)), "red");
  EXPECT_EQ(name_of(at(image, 836, 204)), "white");
  // Box edges: x 816 to 856.
  EXPECT_EQ(name_of(at(image, 815, 120)), "red");
  EXPECT_EQ(name_of(at(image, 856, 120)), "white");
  EXPECT_EQ(name_of(at(image, 857, 120)), "red");
}

TEST(TrayBadge, TenAndAboveDrawNinePlus) {
  // 10 is the first count with two digits and 4294967295 the largest the type holds; a conversion
  // to a signed type would turn it negative. Each count must give the same picture.
  for (const std::uint32_t count : {10u, 11u, 99u, 100u, 4294967295u}) {
    const RgbaImage image = badged_icon(solid(1024, 1024), count, true);
    // The nine spans columns 619 to 780. The plus is centred on (856, 250) and reaches 80 pixels
    // each way, to rows 170 and 330 and to columns 776 and 936. The nine's left edge at row 100
    // lies about 216 pixels from the centre, so the label is not clipped to the disc of radius
    // 164.
    const std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> white = {
        {"a", {700, 115}},
        {"b", {760, 138}},
        {"c", {760, 215}},
        {"d", {700, 260}},
        {"f", {639, 138}},
        {"g", {700, 180}},
        {"nine left edge", {619, 100}},
        {"nine right edge", {780, 100}},
        {"plus top", {855, 170}},
        {"plus bottom", {857, 330}},
        {"plus left", {776, 249}},
        {"plus right", {936, 251}}};
    // Several of these points sit one pixel beyond a white one and so fix the edges from outside.
    // "no e" tells the nine from an eight, and "digit-box a" lies where the top bar of a single
    // digit would be.
    const std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> red = {
        {"no e", {639, 215}},         {"left of nine", {618, 230}}, {"right of nine", {781, 100}},
        {"above plus", {855, 169}},   {"below plus", {855, 331}},   {"left of bar", {853, 200}},
        {"right of bar", {858, 200}}, {"above bar", {900, 247}},    {"below bar", {900, 252}},
        {"past bar", {937, 249}},     {"digit-box a", {836, 115}}};
    for (const auto& [what, point] : white) {
      EXPECT_EQ(name_of(at(image, point.first, point.second)), "white") << count << ": " << what;
    }
    for (const auto& [what, point] : red)
      EXPECT_EQ(name_of(at(image, point.first, point.second)), "red") << count << ": " << what;
  }
}

// The same digit sits at columns 693 to 856 when alone and at 619 to 780 when a plus follows, so
// the two boxes can't share their coordinates.
TEST(TrayBadge, NineUsesTheWideBoxAndTenTheNarrowOne) {
  const RgbaImage nine = badged_icon(solid(1024, 1024), 9, true);
  const RgbaImage ten = badged_icon(solid(1024, 1024), 10, true);
  EXPECT_EQ(name_of(at(nine, 693, 100)), "white");
  EXPECT_EQ(name_of(at(nine, 856, 120)), "white");
  // Sampled at row 240, since at row 100 this column lies outside both disc and ring and would
  // show the icon.
  EXPECT_EQ(name_of(at(nine, 692, 240)), "red");
  EXPECT_EQ(name_of(at(ten, 856, 120)), "red");
  EXPECT_EQ(name_of(at(ten, 619, 100)), "white");
}

TEST(TrayBadge, NonSquareIconTakesTheRadiusFromTheShortSide) {
  const RgbaImage image = badged_icon(solid(1024, 512), 3, true);
  ASSERT_EQ(image.width, 1024u);
  ASSERT_EQ(image.height, 512u);
  // With radius 82 the ring is still three pixels wide: 85 above the centre is white and 86 is
  // icon again.
  EXPECT_EQ(name_of(at(image, 857, 124 - 86)), "icon");
  EXPECT_EQ(name_of(at(image, 857, 124 - 85)), "white");
  EXPECT_EQ(name_of(at(image, 857, 124 - 82)), "red");
  EXPECT_EQ(name_of(at(image, 857 + 82, 124)), "red");
}

TEST(TrayBadge, SmallIconsAreClippedAtTheBorder) {
  // 32 x 32: r 5, the stroke falls back to 6 and the label spills out of the disc; the image
  // border clips it (AddressSanitizer watches every write).
  for (const std::uint32_t count : {1u, 8u, 10u}) {
    const RgbaImage image = badged_icon(solid(32, 32), count, true);
    EXPECT_EQ(image.pixels.size(), 32u * 32u * 4u);
    // The digits start below the centre; the plus crosses it.
    EXPECT_EQ(name_of(at(image, 21, 11)), count == 10 ? "white" : "red") << count;
  }
  const RgbaImage eight = badged_icon(solid(32, 32), 8, true);
  EXPECT_EQ(name_of(at(eight, 19, 16)), "white");  // a: (19, 16, 5, 6), outside the disc
  EXPECT_EQ(name_of(at(eight, 31, 31)), "icon");
  // Here the image is smaller than the badge or has no pixels at all. Only the buffer size is
  // checked, because at() has no valid point in an empty image.
  for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{0u, 0u}, std::pair{7u, 3u}}) {
    const RgbaImage tiny = badged_icon(solid(w, h), 10, true);
    EXPECT_EQ(tiny.pixels.size(), std::size_t{w} * h * 4);
  }
}

TEST(TrayBadge, FillsClipAndOverwrite) {
  RgbaImage image = solid(8, 8, {0, 0, 0, 0});
  fill_rect(image, -3, -3, 5, 5);  // covers (0..1, 0..1)
  EXPECT_EQ(at(image, 1, 1), kWhite);
  EXPECT_EQ(at(image, 2, 2), (Rgba{0, 0, 0, 0}));
  // The far edges would be at 106; the fill has to stop at the image's last row and column.
  fill_rect(image, 6, 6, 100, 100);
  EXPECT_EQ(at(image, 7, 7), kWhite);
  const RgbaImage before = image;
  // Four calls that must paint nothing: a negative width, a zero height, a start beyond the image
  // and a negative radius. Comparing with the copy catches a stray write anywhere.
  fill_rect(image, 2, 2, -1, 3);
  fill_rect(image, 2, 2, 3, 0);
  fill_rect(image, 9, 9, 3, 3);
  fill_circle(image, 4, 4, -1, kBadgeRed);
  EXPECT_EQ(image, before);
  // Radius 0 paints the centre only, and a colour with alpha replaces what is there.
  fill_circle(image, 4, 4, 0, Rgba{1, 2, 3, 4});
  EXPECT_EQ(at(image, 4, 4), (Rgba{1, 2, 3, 4}));
  EXPECT_EQ(at(image, 5, 4), (Rgba{0, 0, 0, 0}));
  // The square of this radius is about 4.6e18, which needs 64-bit arithmetic. The whole image lies
  // inside the circle, so its far corner must be painted although the centre is off the image.
  fill_circle(image, -100, -100, 2147483000, kBadgeRed);
  EXPECT_EQ(at(image, 7, 7), kBadgeRed);
}

TEST(TrayBadge, NoBadgeLeavesTheIconAlone) {
  const RgbaImage icon = solid(64, 64);
  // Either condition alone suppresses the badge: a count of 0 with the flag set, or a count of 5
  // without it.
  EXPECT_EQ(badged_icon(icon, 0, true), icon);
  EXPECT_EQ(badged_icon(icon, 5, false), icon);
}

// A PNG of the given layout, made with libspng's encoder.
std::vector<std::uint8_t> encode_png(const spng_ihdr& header, const std::vector<std::uint8_t>& rows,
                                     const spng_plte* palette = nullptr,
                                     const spng_trns* transparency = nullptr) {
  spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
  // The libspng setters take pointers to non-const, hence the local copies of the header and,
  // below, of palette and transparency.
  spng_ihdr ihdr = header;
  spng_set_ihdr(context, &ihdr);
  if (palette != nullptr) {
    spng_plte plte = *palette;
    spng_set_plte(context, &plte);
  }
  if (transparency != nullptr) {
    spng_trns trns = *transparency;
    spng_set_trns(context, &trns);
  }
  std::vector<std::uint8_t> out;
  // SPNG_FMT_PNG means the rows are already in the layout the header describes, so their length
  // must fit it: 2 x 1 RGB at 8 bits is six bytes. On failure the result stays empty.
  if (spng_encode_image(context, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) ==
      0) {
    std::size_t size = 0;
    int error = 0;
    auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(context, &size, &error));
    out.assign(buffer, buffer + size);
    // The caller owns the buffer that spng_get_png_buffer() returns; freeing the context does not
    // release it.
    std::free(buffer);
  }
  spng_ctx_free(context);
  return out;
}

TEST(TrayIconPng, OtherLayoutsComeBackAsRgba) {
  // 2 x 1 RGB: red, blue.
  const auto rgb =
      encode_png({.width = 2, .height = 1, .bit_depth = 8, .color_type = SPNG_COLOR_TYPE_TRUECOLOR},
                 {255, 0, 0, 0, 0, 255});
  ASSERT_FALSE(rgb.empty());
  const auto decoded_rgb = decode_png_rgba(rgb);
  ASSERT_TRUE(decoded_rgb);
  EXPECT_EQ(decoded_rgb->width, 2u);
  // RGB has no alpha of its own, so each pixel gains 255.
  EXPECT_EQ(decoded_rgb->pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));

  // 3 x 1 palette, the second entry transparent through tRNS.
  spng_plte palette{};
  palette.n_entries = 3;
  palette.entries[0] = {10, 20, 30, 0};
  palette.entries[1] = {40, 50, 60, 0};
  palette.entries[2] = {70, 80, 90, 0};
  spng_trns transparency{};
  // Only the first two entries get an alpha here. Entry 2 lies beyond the list and is opaque, even
  // though the fourth value of its palette entry is 0.
  transparency.n_type3_entries = 2;
  transparency.type3_alpha[0] = 255;
  transparency.type3_alpha[1] = 0;
  // The indices run backwards, so pixels that merely followed the palette's order would be
  // noticed.
  const auto indexed =
      encode_png({.width = 3, .height = 1, .bit_depth = 8, .color_type = SPNG_COLOR_TYPE_INDEXED},
                 {2, 1, 0}, &palette, &transparency);
  ASSERT_FALSE(indexed.empty());
  const auto decoded_indexed = decode_png_rgba(indexed);
  ASSERT_TRUE(decoded_indexed);
  EXPECT_EQ(decoded_indexed->pixels,
            (std::vector<std::uint8_t>{70, 80, 90, 255, 40, 50, 60, 0, 10, 20, 30, 255}));

  // 1 x 1 grey, 16 bits (the encoder takes samples in host byte order).
  const std::uint16_t sample = 0x8000;
  std::vector<std::uint8_t> grey_row(2);
  std::memcpy(grey_row.data(), &sample, 2);
  const auto grey = encode_png(
      {.width = 1, .height = 1, .bit_depth = 16, .color_type = SPNG_COLOR_TYPE_GRAYSCALE},
      grey_row);
  const auto decoded_grey = decode_png_rgba(grey);
  ASSERT_TRUE(decoded_grey);
  // The 16-bit sample 0x8000 comes back as 128 (0x80), repeated in the three colour channels, with
  // full alpha.
  EXPECT_EQ(decoded_grey->pixels, (std::vector<std::uint8_t>{128, 128, 128, 255}));
}

TEST(TrayIconPng, BytesThatAreNoPngDecodeToNothing) {
  const auto rgb =
      encode_png({.width = 2, .height = 2, .bit_depth = 8, .color_type = SPNG_COLOR_TYPE_TRUECOLOR},
                 std::vector<std::uint8_t>(12, 7));
  ASSERT_FALSE(rgb.empty());
  // Half a file still starts with a correct signature, so looking at the signature alone would not
  // be enough to refuse it.
  const std::vector<std::uint8_t> truncated(rgb.begin(), rgb.begin() + rgb.size() / 2);
  const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  EXPECT_FALSE(decode_png_rgba(truncated));
  EXPECT_FALSE(decode_png_rgba(text));
  EXPECT_FALSE(decode_png_rgba({}));
}

TEST(TrayIconPng, EmbeddedIconIsOurs1024Rgba) {
  const auto png = embedded_icon_png();
  ASSERT_GT(png.size(), 8u);
  const auto decoded = decode_png_rgba(png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 1024u);
  EXPECT_EQ(decoded->height, 1024u);

  // No badge: the decoded icon byte for byte; each call its own image.
  auto plain = tray_icon_image(0, true);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, *decoded);
  EXPECT_EQ(*tray_icon_image(3, false), *decoded);
  // Changing one returned image must not show in the next call's result, so a decoded icon kept
  // between calls could not be handed out for writing.
  plain->pixels[0] ^= 0xff;
  EXPECT_EQ(*tray_icon_image(0, false), *decoded);

  const auto badged = tray_icon_image(7, true);
  ASSERT_TRUE(badged);
  EXPECT_EQ(at(*badged, 775, 85), kBadgeRed);
  EXPECT_EQ(at(*badged, 775, 82), kWhite);
  // The artwork's colour at this point is not fixed by the test, so the pixel just outside the
  // ring is compared with the decoded icon instead of a constant.
  EXPECT_EQ(at(*badged, 775, 81), at(*decoded, 775, 81));
}

}  // namespace
}  // namespace lumo::native::tray
