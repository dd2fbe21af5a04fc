// Which scripts of a page count as inline for its content security policy.
#include "inline_scripts.h"

#include <gtest/gtest.h>

namespace lumo::context_gen {
namespace {

// Extracts the text of inline scripts from a page, in page order, and compares it with the list
// each case expects. A policy hash covers a script's exact text, so an altered or missed script
// would be blocked by the browser.
struct ScriptsCase {
  std::string name;
  std::string html;
  std::vector<std::string> scripts;
};

class InlineScripts : public testing::TestWithParam<ScriptsCase> {};

TEST_P(InlineScripts, AreFound) {
  EXPECT_EQ(inline_scripts(GetParam().html), GetParam().scripts);
}

// Only a whole attribute named `src` makes a script external; `data-src` and `srcdoc` do not. Tag
// names match in any letter case, and a `>` inside quotes does not end the tag. Line breaks within
// a script are kept because they count towards its hash.
INSTANTIATE_TEST_SUITE_P(
    Table, InlineScripts,
    testing::Values(
        ScriptsCase{"None", "<html><body>hi</body></html>", {}},
        ScriptsCase{"OneInline", "<script>a()</script>", {"a()"}},
        ScriptsCase{"KeepsWhitespaceExactly", "<script>\n  a();\n</script>", {"\n  a();\n"}},
        ScriptsCase{"ExternalSkipped",
                    "<script type=\"module\" crossorigin src=\"/assets/index.js\"></script>"
                    "<script>b()</script>",
                    {"b()"}},
        ScriptsCase{"UpperCaseTags", "<SCRIPT SRC='x.js'></SCRIPT><Script>c()</sCrIpT >", {"c()"}},
        ScriptsCase{"SrcOnlyAsWholeAttribute",
                    "<script data-src=\"x\">d()</script><script srcdoc=1>e()</script>",
                    {"d()", "e()"}},
        ScriptsCase{"QuotedGreaterThan", "<script data-x=\"a>b\">f()</script>", {"f()"}},
        ScriptsCase{"EmptyLeftOut", "<script></script><script>g()</script>", {"g()"}},
        ScriptsCase{"CommentSkipped", "<!-- <script>h()</script> --><script>i()</script>", {"i()"}},
        ScriptsCase{"NotAScriptTag", "<scripts>j()</scripts><scriptx>k()</scriptx>", {}},
        ScriptsCase{"UnclosedIgnored", "<script>l()", {}}),
    [](const testing::TestParamInfo<ScriptsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace lumo::context_gen
