// The generated asset table of the test fixture: lookup, fallback chain, unpacking, MIME types.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lumo/framework/context.h"

namespace lumo::framework {
namespace {

namespace fs = std::filesystem;
// The macro comes from the build and points at the fixture folder, so the tests do not depend on
// the working directory.
const fs::path kAssets = fs::path(LUMO_CONTEXT_FIXTURE_DIR) / "assets";

// The context is built once, on the first call, and lives until the program ends, so references
// and entry pointers taken from it stay valid across tests.
const AssetTable& table() {
  static const AppContext context = [] {
    auto result = lumo_generated_context();
    // EXPECT is used because ASSERT needs a function returning void. The error text is evaluated
    // only on failure. After a failure the tests go on with an empty context and fail by
    // themselves.
    EXPECT_TRUE(result.has_value()) << result.error();
    return result.value_or(AppContext{});
  }();
  return context.assets;
}

// Opened in binary mode so that line ends are not translated. A file that is empty or cannot be
// opened gives an empty vector.
std::vector<std::uint8_t> file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  return {text.begin(), text.end()};
}

// Walks the folder on disk and looks each file up in the table, comparing the unpacked bytes with
// the original.
TEST(AssetTable, HoldsEveryFixtureFileAndItsBytes) {
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kAssets)) {
    if (!entry.is_regular_file())
      continue;
    ++files;
    // Table keys start with '/' and use forward slashes, hence generic_string.
    const std::string path = "/" + fs::relative(entry.path(), kAssets).generic_string();
    const AssetEntry* found = exact_asset(table(), path);
    ASSERT_NE(found, nullptr) << path;
    EXPECT_EQ(found->path, path);
    auto bytes = decompress_asset(*found);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, file_bytes(entry.path())) << path;
  }
  // The loop proves that no file is missing; the equal count proves that the table holds no extra
  // entries.
  EXPECT_EQ(table().entries.size(), files);
  EXPECT_NE(table().lookup, nullptr);
}

// Near misses of real keys: one letter fewer or more, other case, no extension, no leading slash.
// The exact lookup applies none of the fallbacks that find_asset does.
TEST(AssetTable, ExactLookupMissesWhatIsNotAKey) {
  ASSERT_NE(table().lookup, nullptr);
  for (const char* path : {"/index.htm", "/index.htmx", "/INDEX.HTML", "/about", "/assets/app.jz",
                           "index.html", "/"}) {
    EXPECT_EQ(table().lookup(path), nullptr) << path;
  }
  // Identical files share one compressed stream.
  EXPECT_EQ(exact_asset(table(), "/about.html")->data,
            exact_asset(table(), "/about-copy.html")->data);
}

// A requested path and the key of the entry expected to answer it.
struct FallbackCase {
  std::string request;
  std::string answered_by;
};

// googletest finds the overload by argument type and uses it to show the parameter. Without it the
// struct would be printed as raw bytes.
void PrintTo(const FallbackCase& c, std::ostream* out) {
  *out << '"' << c.request << '"';
}

class AssetFallback : public testing::TestWithParam<FallbackCase> {};

// Checks the key and the bytes, so an entry with the right name but the wrong content fails too.
TEST_P(AssetFallback, AnswersWithTheRightEntry) {
  const auto asset = find_asset(table(), GetParam().request);
  ASSERT_TRUE(asset.has_value());
  EXPECT_EQ(asset->path, GetParam().answered_by);
  // The leading '/' is cut because joining a path with an absolute one would drop kAssets.
  EXPECT_EQ(asset->bytes, file_bytes(kAssets / GetParam().answered_by.substr(1)));
}

// Covers the chain from exact key to application page. "%61" stands for "a", and the query and
// fragment are ignored. A malformed escape such as "%zz" is answered with the index page like any
// other miss.
INSTANTIATE_TEST_SUITE_P(
    Chain, AssetFallback,
    testing::Values(
        FallbackCase{"/index.html", "/index.html"}, FallbackCase{"index.html", "/index.html"},
        FallbackCase{"/", "/index.html"}, FallbackCase{"", "/index.html"},
        FallbackCase{"/about.html", "/about.html"}, FallbackCase{"/about", "/about.html"},
        FallbackCase{"/docs", "/docs/index.html"}, FallbackCase{"/docs/", "/docs/index.html"},
        FallbackCase{"/docs/index", "/docs/index.html"},
        // ".html" is tried before the folder's index page.
        FallbackCase{"/guide", "/guide.html"}, FallbackCase{"/guide/", "/guide/index.html"},
        FallbackCase{"/assets/app.js", "/assets/app.js"},
        FallbackCase{"/assets/app.js?v=3#top", "/assets/app.js"},
        FallbackCase{"/assets/%61pp.js", "/assets/app.js"},
        FallbackCase{"/manual/document.md", "/manual/document.md"},
        // Deep routes and misses load the application.
        FallbackCase{"/chat/room/42", "/index.html"},
        FallbackCase{"/assets/missing.js", "/index.html"},
        FallbackCase{"/ABOUT.html", "/index.html"}, FallbackCase{"/assets/app.js/", "/index.html"},
        FallbackCase{"/%zz", "/index.html"}, FallbackCase{"/../index.html", "/index.html"}));

// The expected hash is computed from the script text alone, without its tags. A page without
// inline scripts is still HTML but has no hashes.
TEST(AssetTable, HtmlPagesCarryTheirInlineScriptHashes) {
  const auto index = find_asset(table(), "/index.html");
  ASSERT_TRUE(index);
  EXPECT_TRUE(index->is_html);
  EXPECT_EQ(index->mime, "text/html");
  EXPECT_EQ(index->csp_script_hashes,
            (std::vector<std::string>{csp_hash_source("window.__fixture = 1;")}));
  const auto about = find_asset(table(), "/about.html");
  ASSERT_TRUE(about);
  EXPECT_TRUE(about->is_html);
  EXPECT_TRUE(about->csp_script_hashes.empty());
  const auto script = find_asset(table(), "/assets/app.js");
  ASSERT_TRUE(script);
  EXPECT_FALSE(script->is_html);
  EXPECT_EQ(script->mime, "text/javascript");
}

// An empty file must count as found with no bytes, not as a miss.
TEST(AssetTable, EmptyFileUnpacksToNothing) {
  const auto asset = find_asset(table(), "/assets/empty.txt");
  ASSERT_TRUE(asset);
  EXPECT_TRUE(asset->bytes.empty());
  EXPECT_EQ(asset->mime, "text/plain");
}

// Uses a table built by hand without a lookup function, so resolving has to work from the entries
// alone. With no index page there is nothing for a miss to fall back to.
TEST(AssetTable, WithoutIndexPageAMissFindsNothing) {
  static const AssetEntry entries[] = {{"/float.html", nullptr, 0, 0, {}}};
  const AssetTable no_index{entries, nullptr};
  // The result is the address of the entry itself. Its null data does not matter, as resolve_asset
  // is asked only for the entry and not for its content.
  EXPECT_EQ(resolve_asset(no_index, "/float"), &entries[0]);
  EXPECT_EQ(resolve_asset(no_index, "/elsewhere"), nullptr);
  EXPECT_FALSE(find_asset(no_index, "/elsewhere").has_value());
  EXPECT_FALSE(find_asset(AssetTable{}, "/index.html").has_value());
}

// Compresses in one call. size goes in as the capacity of out and comes back as the bytes written,
// and the buffer is then cut to it.
std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& input) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(input.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                                    input.data(), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(AssetDecompression, RoundTripsAndRefusesBrokenEntries) {
  std::vector<std::uint8_t> input;
  // A repeating pattern that starts 0, 138, 25. The remainder stays below 251 and fits a byte, and
  // the largest product, 99999 * 7919, still fits an int.
  for (int i = 0; i < 100000; ++i)
    input.push_back(static_cast<std::uint8_t>((i * 7919) % 251));
  const auto packed = brotli(input);
  // The entry only points into packed, which has to stay alive and unchanged while the entry is
  // used.
  const AssetEntry good{"/blob.bin", packed.data(), packed.size(), input.size(), {}};
  auto bytes = decompress_asset(good);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, input);

  AssetEntry wrong_size = good;
  // The size stated in the entry must match exactly, so one byte too few and one too many are both
  // errors. Only the second message is checked for its wording.
  wrong_size.size = input.size() - 1;
  EXPECT_FALSE(decompress_asset(wrong_size));
  wrong_size.size = input.size() + 1;
  auto longer = decompress_asset(wrong_size);
  ASSERT_FALSE(longer);
  EXPECT_NE(longer.error().find("expected"), std::string::npos);

  std::vector<std::uint8_t> corrupt = packed;
  // Half a stream cannot be completed, so unpacking must report an error and not return the part
  // it got.
  corrupt.resize(corrupt.size() / 2);
  const AssetEntry truncated{"/blob.bin", corrupt.data(), corrupt.size(), input.size(), {}};
  EXPECT_FALSE(decompress_asset(truncated));
  // A table of one broken entry: find_asset gives no asset when the entry exists but does not
  // unpack.
  const AssetTable table_of_broken{std::span<const AssetEntry>(&truncated, 1), nullptr};
  EXPECT_FALSE(find_asset(table_of_broken, "/blob.bin").has_value());
}

struct MimeCase {
  std::string path;
  std::string mime;
};

// Shows the path as the parameter in test output.
void PrintTo(const MimeCase& c, std::ostream* out) {
  *out << c.path;
}

class MimeTypes : public testing::TestWithParam<MimeCase> {};

TEST_P(MimeTypes, FollowTheExtension) {
  EXPECT_EQ(mime_type_for(GetParam().path), GetParam().mime);
}

// Only the part after the last dot of the file name counts, in either case: "/x.js.map" is JSON
// and "/i.JPEG" a JPEG. A dot in a folder name, at the start or at the end of the file name gives
// no extension, so the general binary type is used, as for unknown ones.
INSTANTIATE_TEST_SUITE_P(
    Table, MimeTypes,
    testing::Values(
        MimeCase{"/index.html", "text/html"}, MimeCase{"/a/b.HTML", "text/html"},
        MimeCase{"/assets/index-3f2a.js", "text/javascript"}, MimeCase{"/w.mjs", "text/javascript"},
        MimeCase{"/s.css", "text/css"}, MimeCase{"/d.json", "application/json"},
        MimeCase{"/x.js.map", "application/json"}, MimeCase{"/i.png", "image/png"},
        MimeCase{"/i.jpg", "image/jpeg"}, MimeCase{"/i.JPEG", "image/jpeg"},
        MimeCase{"/logo.svg", "image/svg+xml"}, MimeCase{"/favicon.ico", "image/x-icon"},
        MimeCase{"/i.webp", "image/webp"}, MimeCase{"/i.gif", "image/gif"},
        MimeCase{"/core.wasm", "application/wasm"}, MimeCase{"/assets/01_s-a1b2.mp3", "audio/mpeg"},
        MimeCase{"/manual/document.md", "text/markdown"}, MimeCase{"/notes.txt", "text/plain"},
        MimeCase{"/f.woff", "font/woff"}, MimeCase{"/f.woff2", "font/woff2"},
        MimeCase{"/assets/01_s", "application/octet-stream"},
        MimeCase{"/dir.d/file", "application/octet-stream"},
        MimeCase{"/.hidden", "application/octet-stream"},
        MimeCase{"/trailing.", "application/octet-stream"},
        MimeCase{"/archive.zip", "application/octet-stream"}));

}  // namespace
}  // namespace lumo::framework
