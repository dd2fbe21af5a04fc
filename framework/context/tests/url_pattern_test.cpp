// Label globs and remote URL patterns of capabilities.
#include <gtest/gtest.h>

#include "lumo/framework/capability.h"

namespace lumo::framework {
namespace {

// One row of either table below: `matches` is the answer expected for this pair. The text is a
// label in LabelGlobs and a URL in RemoteUrls.
struct MatchCase {
  std::string pattern;
  std::string text;
  bool matches;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MatchCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const MatchCase& c, std::ostream* out) {
  *out << c.pattern << " vs " << c.text;
}

// Kept apart from RemoteUrls because a table runs through every TEST_P of the suite it names, and
// the two tables need different matchers.
class LabelGlobs : public testing::TestWithParam<MatchCase> {};

TEST_P(LabelGlobs, Match) {
  EXPECT_EQ(label_matches(GetParam().pattern, GetParam().text), GetParam().matches)
      << GetParam().pattern << " vs " << GetParam().text;
}

// The glob must cover the whole label, and case counts. `*` takes any run, even an empty one:
// "pexo-child-*" accepts "pexo-child-" but not "pexo-child", which lacks the last dash. `?` takes
// one character, so "call-12" has one too many. "a*b*c" refuses "abcb" because text is left after
// the c.
INSTANTIATE_TEST_SUITE_P(
    Table, LabelGlobs,
    testing::Values(MatchCase{"main", "main", true}, MatchCase{"main", "main2", false},
                    MatchCase{"main", "Main", false},
                    MatchCase{"pexo-child-*", "pexo-child-1", true},
                    MatchCase{"pexo-child-*", "pexo-child-", true},
                    MatchCase{"pexo-child-*", "pexo-child", false},
                    MatchCase{"pexo-child-*", "xpexo-child-1", false},
                    MatchCase{"*-share-*", "call-share-controls", true},
                    MatchCase{"call-?", "call-1", true}, MatchCase{"call-?", "call-12", false},
                    MatchCase{"*", "", true}, MatchCase{"a*b*c", "abbbc", true},
                    MatchCase{"a*b*c", "abcb", false}));

class RemoteUrls : public testing::TestWithParam<MatchCase> {};

TEST_P(RemoteUrls, Match) {
  EXPECT_EQ(url_matches(GetParam().pattern, GetParam().text), GetParam().matches)
      << GetParam().pattern << " vs " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoteUrls,
    testing::Values(MatchCase{"https://*", "https://mini.example.com/app?x=1", true},
                    MatchCase{"https://*", "https://mini.example.com:8443", true},
                    MatchCase{"https://*", "HTTPS://Mini.Example.com/", true},
                    MatchCase{"https://*", "http://mini.example.com/", false},
                    MatchCase{"https://*", "wss://mini.example.com/", false},
                    MatchCase{"https://*", "https:///nohost", false},
                    MatchCase{"https://*", "not a url", false}, MatchCase{"https://*", "", false},
                    MatchCase{"http://localhost:*", "http://localhost:3000/", true},
                    MatchCase{"http://localhost:*", "http://localhost/", true},
                    MatchCase{"http://localhost:*", "http://LOCALHOST:1", true},
                    MatchCase{"http://localhost:*", "http://localhost.evil.com/", false},
                    MatchCase{"http://localhost:*", "http://localhost:80@evil.com/", false},
                    MatchCase{"http://localhost:*", "http://evil.com/?localhost:80", false},
                    MatchCase{"http://localhost:*", "http://evil.com/#http://localhost:1", false},
                    MatchCase{"http://localhost:*", "http://user@localhost:8080/", true},
                    MatchCase{"http://127.0.0.1:*", "http://127.0.0.1:8080/x", true},
                    MatchCase{"http://127.0.0.1:*", "http://127.0.0.2:8080/x", false},
                    MatchCase{"http://127.0.0.1:*", "http://127.0.0.1.nip.io/", false},
                    MatchCase{"http://127.0.0.1:*", "http://127.0.0.1:abc/", false},
                    MatchCase{"http://[::1]:*", "http://[::1]:9000/", true},
                    MatchCase{"https://*.example.com", "https://a.example.com/", true},
                    MatchCase{"https://*.example.com", "https://example.com/", false},
                    MatchCase{"https://*.example.com", "https://a.example.com.evil/", false},
                    MatchCase{"https://host:8443", "https://host:8443/", true},
                    MatchCase{"https://host:8443", "https://host/", false},
                    MatchCase{"https://host/app/*", "https://host/app/x", true},
                    MatchCase{"https://host/app/*", "https://host/other", false},
                    MatchCase{"*.example.com", "https://a.example.com/", false}));

}  // namespace
}  // namespace lumo::framework
