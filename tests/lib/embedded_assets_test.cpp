// The pages and files of the application's asset table that are opened by address rather than
// loaded by a page's own code: the user manual with its slides, the icon, and the pages a quota
// payment returns to. Each is answered by the asset lookup the web views' scheme handler uses, as
// itself (not as the single-page fallback) and with its MIME type.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <string_view>

#include "lib/context_thread.h"
#include "lumo/framework/assets.h"
#include "lumo/framework/context.h"

namespace lumo::app_lib {
namespace {

const framework::AppContext& context() {
  static const framework::AppContext built = build_context_on_large_stack(lumo_generated_context);
  return built;
}

std::string text_of(const framework::Asset& asset) {
  return {asset.bytes.begin(), asset.bytes.end()};
}

bool is_png(const framework::Asset& asset) {
  static constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  return asset.bytes.size() > kSignature.size() &&
         std::string_view(reinterpret_cast<const char*>(asset.bytes.data()), kSignature.size()) ==
             kSignature;
}

// The addresses a document names by the pattern's first group, each once.
std::set<std::string> named(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    found.insert((*it)[1].str());
  return found;
}

struct Served {
  const char* name;
  const char* request;
  const char* entry;
  const char* mime;
  const char* contains;
};

class EmbeddedAsset : public testing::TestWithParam<Served> {};

TEST_P(EmbeddedAsset, AnswersItselfWithItsType) {
  const Served& row = GetParam();
  const auto asset = framework::find_asset(context().assets, row.request);
  ASSERT_TRUE(asset.has_value()) << row.request;
  EXPECT_EQ(asset->path, row.entry) << row.request;
  EXPECT_EQ(asset->mime, row.mime) << row.request;
  EXPECT_FALSE(asset->bytes.empty()) << row.request;
  if (std::string_view(row.mime) == "image/png")
    EXPECT_TRUE(is_png(*asset)) << row.request;
  else
    EXPECT_NE(text_of(*asset).find(row.contains), std::string::npos) << row.request;
}

INSTANTIATE_TEST_SUITE_P(
    OpenedByAddress, EmbeddedAsset,
    testing::Values(
        Served{"ManualPage", "/manual/document.html", "/manual/document.html", "text/html", "<h1"},
        Served{"ManualText", "/manual/document.md", "/manual/document.md", "text/markdown",
               "\n## "},
        Served{"Icon", "/favicon.png", "/favicon.png", "image/png", ""},
        Served{"PaymentResult", "/quota-payment/result?tenantId=t&orderId=o",
               "/quota-payment/result.html", "text/html", "data-payment-outcome=\"result\""},
        Served{"PaymentCancel", "/quota-payment/cancel?tenantId=t&orderId=o",
               "/quota-payment/cancel.html", "text/html", "data-payment-outcome=\"cancel\""}),
    [](const testing::TestParamInfo<Served>& info) { return std::string(info.param.name); });

// Every slide the manual shows, in either form, is in the table as a PNG, and the table holds no
// slide the manual does not show.
TEST(ManualSlides, EveryImageOfTheManualIsServedAndNoneIsLeftOver) {
  const auto markdown = framework::find_asset(context().assets, "/manual/document.md");
  const auto page = framework::find_asset(context().assets, "/manual/document.html");
  ASSERT_TRUE(markdown.has_value());
  ASSERT_TRUE(page.has_value());
  const auto in_markdown = named(text_of(*markdown), std::regex(R"(!\[[^\]]*\]\(([^)\s]+)\))"));
  const auto in_page = named(text_of(*page), std::regex(R"(<img[^>]*\ssrc="([^"]+)\")"));
  ASSERT_FALSE(in_markdown.empty());
  EXPECT_EQ(in_markdown, in_page);

  std::set<std::string> shown;
  for (const auto& image : in_markdown) {
    ASSERT_TRUE(image.starts_with("assets/")) << image;
    const std::string path = "/manual/" + image;
    const auto* entry = framework::exact_asset(context().assets, path);
    ASSERT_NE(entry, nullptr) << path;
    const auto asset = framework::find_asset(context().assets, path);
    ASSERT_TRUE(asset.has_value()) << path;
    EXPECT_EQ(asset->mime, "image/png") << path;
    EXPECT_TRUE(is_png(*asset)) << path;
    shown.insert(path);
  }
  std::set<std::string> slides;
  for (const auto& entry : context().assets.entries) {
    if (entry.path.starts_with("/manual/assets/"))
      slides.insert(std::string(entry.path));
  }
  EXPECT_EQ(slides, shown);
}

}  // namespace
}  // namespace lumo::app_lib
