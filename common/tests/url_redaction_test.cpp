/*
 * Checks that URLs lose their user information and the values of secret parameters before they are
 * shown, while the rest stays readable. One test covers a single URL, the other finds URLs inside
 * free text.
 */
#include "lumo/url_redaction.h"

#include <gtest/gtest.h>

namespace lumo::redaction {
namespace {

// Parameter names match regardless of case and also as the last or first word of a camel-case
// name, as in sessionTOKEN and tokenId. Longer words such as secretary, tokens and passwords are
// left alone. Only the query and the fragment are searched, so token=inpath in a path stays.
TEST(UrlRedaction, DropsUserInformationAndSecretValues) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {
           Case{"https://user:pw@api.example/x?a=1", "https://api.example/x?a=1"},
           Case{"https://api.example:8443/p?access_token=abc&page=2&satoken=s1",
                "https://api.example:8443/p?access_token=[REDACTED]&page=2&satoken=[REDACTED]"},
           Case{"http://h/?token=t&sign=9f&Signature=x&X-Amz-Security-Token=q&refreshToken=r",
                "http://h/?token=[REDACTED]&sign=[REDACTED]&Signature=[REDACTED]&X-Amz-Security-"
                "Token=[REDACTED]&refreshToken=[REDACTED]"},
           Case{"https://h/cb#access_token=abc&state=1",
                "https://h/cb#access_token=[REDACTED]&state=1"},
           Case{"wss://h/lumo?EIO=4&token=t#f", "wss://h/lumo?EIO=4&token=[REDACTED]#f"},
           Case{"https://h/path/token=inpath?tokens=1", "https://h/path/token=inpath?tokens=1"},
           Case{"https://h/?onceToken=o&sessionTOKEN=s&appSecret=a&userPassword=p&tokenId=i&n=1",
                "https://h/?onceToken=[REDACTED]&sessionTOKEN=[REDACTED]&appSecret=[REDACTED]&"
                "userPassword=[REDACTED]&tokenId=[REDACTED]&n=1"},
           Case{"https://h/?secretary=amy&passwords=3", "https://h/?secretary=amy&passwords=3"},
           Case{"https://h", "https://h"},
       })
    EXPECT_EQ(redact_url(c.in), c.out) << c.in;
}

TEST(UrlRedaction, FindsEveryUrlInAText) {
  // A quote or a space ends a URL, but the comma after sign=2 counts as part of the value and
  // disappears with it.
  EXPECT_EQ(redact_urls_in("GET \"https://a:b@h/x?token=1\" then lumo://open/chat?sign=2, done"),
            "GET \"https://h/x?token=[REDACTED]\" then lumo://open/chat?sign=[REDACTED] done");
  // Without a scheme directly before "://" there is no URL, so token=1 stays.
  EXPECT_EQ(redact_urls_in("no url :// here token=1"), "no url :// here token=1");
  EXPECT_EQ(redact_urls_in("{\"url\":\"http://h/?satoken=x\"}"),
            "{\"url\":\"http://h/?satoken=[REDACTED]\"}");
}

}  // namespace
}  // namespace lumo::redaction
