// Content security policy text and per-page assembly.
#include <gtest/gtest.h>

#include "lumo/framework/assets.h"

namespace lumo::framework {
namespace {

// Turns a content security policy into text and back, and assembles the policy of a single page
// from a base policy plus script hashes. The base is an ordered list of directives, and the
// expected strings depend on that order.
const Csp kBase = {{"default-src", {"'self'"}},
                   {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
                   {"connect-src", {"'self'", "ipc:", "https:"}},
                   {"object-src", {"'none'"}}};

TEST(Csp, TextJoinsDirectivesInOrderAndParsesBack) {
  const std::string text = csp_text(kBase);
  EXPECT_EQ(text,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self' ipc: "
            "https:; object-src 'none'");
  EXPECT_EQ(parse_csp(text), kBase);
  // Runs of spaces, empty parts between semicolons and a trailing newline leave no trace in the
  // result.
  EXPECT_EQ(parse_csp("  default-src   'self' ;; img-src data:\n; "),
            (Csp{{"default-src", {"'self'"}}, {"img-src", {"data:"}}}));
  EXPECT_TRUE(parse_csp("").empty());
}

TEST(Csp, PageHashesGoToScriptSrcAfterItsSources) {
  const std::string init = "'sha256-aW5pdA=='";
  const std::string page = "'sha256-cGFnZQ=='";
  EXPECT_EQ(page_csp(kBase, {init}, {page}),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' " + init + " " + page +
                "; connect-src 'self' ipc: https:; object-src 'none'; frame-ancestors 'self'");
  // Nothing to add: the base policy and the framing rule.
  EXPECT_EQ(page_csp(kBase, {}, {}), csp_text(kBase) + "; frame-ancestors 'self'");
  // A policy that names its own frame-ancestors keeps them.
  Csp framed = kBase;
  // If `'self'` were added as well, the stricter `'none'` would no longer stand alone.
  framed.push_back({"frame-ancestors", {"'none'"}});
  EXPECT_EQ(page_csp(framed, {}, {}), csp_text(framed));
  // A hash given twice appears once.
  EXPECT_EQ(page_csp(kBase, {init}, {init}), page_csp(kBase, {init}, {}));
}

TEST(Csp, MissingScriptSrcStartsFromDefaultSrc) {
  const Csp base = {{"default-src", {"'self'", "blob:"}}, {"img-src", {"data:"}}};
  // A `script-src` replaces `default-src` for scripts, so one holding only the hash would block
  // scripts from `'self'` and `blob:`. Copying those two sources first keeps them working.
  EXPECT_EQ(page_csp(base, {}, {"'sha256-eA=='"}),
            "default-src 'self' blob:; img-src data:; script-src 'self' blob: 'sha256-eA=='; "
            "frame-ancestors 'self'");
  Csp other = base;
  // Unlike the script case, the new directive gets just the sources given, with nothing copied
  // from `default-src`.
  csp_add_sources(other, "connect-src", {"http://127.0.0.1:*", "ws://127.0.0.1:*"});
  EXPECT_EQ(
      csp_text(other),
      "default-src 'self' blob:; img-src data:; connect-src http://127.0.0.1:* ws://127.0.0.1:*");
}

TEST(Csp, HashSourceIsBase64OfSha256) {
  // Known SHA-256 values of "" and of "console.log(1)".
  EXPECT_EQ(csp_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(csp_hash_source("console.log(1)"),
            "'sha256-CihokcEcBW4atb/CW/XWsvWwbTjqwQlE9nj9ii5ww5M='");
}

}  // namespace
}  // namespace lumo::framework
