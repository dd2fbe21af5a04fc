/*
 * Tests the relay that sends a caller's HTTP request and returns the answer as a record, from its
 * helpers up to transfers over real sockets. Most relay calls pass through execute_http_request
 * with the list kList, which is applied to the first URL and again to each redirect target.
 * Refusal cases run without a server; RelayServerTest adds one allowed server and one on an
 * address the list refuses, whose request count shows whether a hop was really made. The echo
 * route returns what arrived as JSON, so those checks concern the request as sent and not as
 * built. The last test raises the process-wide shutdown flag and has to lower it again.
 */
#include "http/http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "lumo/json.h"

#include "http/http_allow_list.h"
#include "http/http_status.h"
#include "http/http_url.h"
#include "loopback_server.h"
#include "lumo/shutdown.h"
#include "lumo/text.h"

namespace lumo::http {
namespace {

using lumo::testing::LoopbackServer;

// ---- allow-list --------------------------------------------------------------------------

struct HostCase {
  const char* host;
  bool allowed;
};

class AllowListTest : public ::testing::TestWithParam<HostCase> {};

// One entry of each kind: a domain that covers itself and its subdomains, the start of an IPv4
// address, and a suffix that covers subdomains but not the bare name.
const AllowList kList{"lumo.example", "192.168.1.", ".tunnel.example"};

TEST_P(AllowListTest, MatchesTheFourRules) {
  EXPECT_EQ(is_host_allowed(kList, GetParam().host), GetParam().allowed) << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, AllowListTest,
    ::testing::Values(HostCase{"lumo.example", true}, HostCase{"LUMO.Example", true},
                      HostCase{"api.lumo.example", true}, HostCase{"a.b.c.lumo.example", true},
                      HostCase{"Api.LUMO.example", true}, HostCase{"evillumo.example", false},
                      HostCase{"lumo.example.evil", false}, HostCase{".lumo.example", true},
                      HostCase{"tunnel.example", false}, HostCase{"x.tunnel.example", true},
                      HostCase{"X.Tunnel.Example", true}, HostCase{"xtunnel.example", false},
                      HostCase{"localhost", true}, HostCase{"LocalHost", true},
                      HostCase{"127.0.0.1", true}, HostCase{"[::1]", true}, HostCase{"::1", false},
                      HostCase{"127.0.0.2", false}, HostCase{"localhost.lumo", false},
                      HostCase{"192.168.1.20", true}, HostCase{"192.168.10.1", false},
                      HostCase{"192.168.1.evil.com", false}, HostCase{"192.168.1.", false},
                      HostCase{"10.0.0.1", false}, HostCase{"", false}));

// An entry that is not set must match nothing, although every host begins and ends with an empty
// text.
TEST(AllowList, EmptySettingsLeaveOnlyLoopback) {
  const AllowList empty;
  EXPECT_TRUE(is_host_allowed(empty, "localhost"));
  EXPECT_TRUE(is_host_allowed(empty, "[::1]"));
  EXPECT_FALSE(is_host_allowed(empty, "lumo.example"));
  EXPECT_FALSE(is_host_allowed(empty, "x.tunnel.example"));
  EXPECT_FALSE(is_host_allowed(empty, "192.168.1.1"));
}

// Loopback passes even with an empty list, so this holds whatever other entries build_allow_list
// supplies.
TEST(AllowList, DefaultBuildAdmitsLoopback) {
  EXPECT_TRUE(is_host_allowed(build_allow_list(), "127.0.0.1"));
  EXPECT_TRUE(is_host_allowed(build_allow_list(), "localhost"));
  EXPECT_TRUE(is_host_allowed(build_allow_list(), "[::1]"));
}

// ---- small helpers -----------------------------------------------------------------------

TEST(ReasonPhrase, StandardOrEmpty) {
  EXPECT_EQ(reason_phrase(200), "OK");
  EXPECT_EQ(reason_phrase(404), "Not Found");
  EXPECT_EQ(reason_phrase(503), "Service Unavailable");
  // Codes without a standard phrase give an empty text, and status_with_reason then leaves out the
  // separating space as well.
  EXPECT_EQ(reason_phrase(599), "");
  EXPECT_EQ(reason_phrase(0), "");
  EXPECT_EQ(status_with_reason(404), "404 Not Found");
  EXPECT_EQ(status_with_reason(599), "599");
}

TEST(ErrorChain, JoinsCausesOutermostFirst) {
  // The context and the outermost message are joined by a colon, and each deeper cause follows
  // after "; caused by: ".
  EXPECT_EQ(format_error_chain("HTTP request failed", {"top", {}}), "HTTP request failed: top");
  EXPECT_EQ(format_error_chain("ctx", {"top", {"middle", "inner"}}),
            "ctx: top; caused by: middle; caused by: inner");
}

TEST(HttpRequestRecord, ReadsWithSerdeWording) {
  using lumo::record::read;
  // A null optional field reads the same as an absent one, and unknown keys are ignored.
  auto ok = read<HttpRequest>(
      lumo::Json{{"url", "u"}, {"method", "GET"}, {"headers", nullptr}, {"extra", 1}});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_FALSE(ok->headers.has_value());
  EXPECT_FALSE(ok->body.has_value());
  auto missing = read<HttpRequest>(lumo::Json{{"method", "GET"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "missing field `url`");
  // Values are not converted: a number is refused both as a body and as a header value.
  EXPECT_FALSE(read<HttpRequest>(lumo::Json{{"url", "u"}, {"method", "GET"}, {"body", 5}}));
  EXPECT_FALSE(
      read<HttpRequest>(lumo::Json{{"url", "u"}, {"method", "GET"}, {"headers", {{"a", 1}}}}));
}

TEST(HttpResponseRecord, CamelCaseKeys) {
  HttpResponse response{404, "Not Found", {{"x-a", "1"}}, "b"};
  const lumo::Json json = response;
  EXPECT_EQ(json, (lumo::Json{{"status", 404},
                              {"statusText", "Not Found"},
                              {"headers", {{"x-a", "1"}}},
                              {"body", "b"}}));
}

// ---- failures before anything is sent ----------------------------------------------------

struct RefusalCase {
  HttpRequest request;
  std::string error;
};

class RelayRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// No server is started for these cases. Getting the exact refusal instead of a connection error
// shows that the check comes before any sending.
TEST_P(RelayRefusalTest, RefusesWithItsText) {
  auto response = execute_http_request(GetParam().request, kList);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), GetParam().error);
}

using Headers = std::map<std::string, std::string>;

INSTANTIATE_TEST_SUITE_P(
    Cases, RelayRefusalTest,
    ::testing::Values(
        RefusalCase{{"http://localhost/", "get"}, "Unsupported HTTP method: get"},
        RefusalCase{{"http://localhost/", "HEAD"}, "Unsupported HTTP method: HEAD"},
        RefusalCase{{"http://localhost/", "OPTIONS"}, "Unsupported HTTP method: OPTIONS"},
        RefusalCase{{"http://localhost/", ""}, "Invalid HTTP method: invalid HTTP method"},
        RefusalCase{{"http://localhost/", "GE T"}, "Invalid HTTP method: invalid HTTP method"},
        RefusalCase{{"ftp://localhost/file", "GET"}, "Unsupported HTTP URL scheme"},
        RefusalCase{{"http://Evil.Example/x", "GET"}, "HTTP host is not allowed: evil.example"},
        RefusalCase{{"http://127.0.0.2/", "GET"}, "HTTP host is not allowed: 127.0.0.2"},
        RefusalCase{{"http://evillumo.example/", "GET"},
                    "HTTP host is not allowed: evillumo.example"},
        RefusalCase{{"http://tunnel.example/", "GET"}, "HTTP host is not allowed: tunnel.example"},
        RefusalCase{{"http://192.168.1.evil/", "GET"}, "HTTP host is not allowed: 192.168.1.evil"},
        RefusalCase{{"http://localhost@evil.example/", "GET"},
                    "HTTP host is not allowed: evil.example"},
        RefusalCase{{"http://localhost/", "GET", Headers{{"bad name", "v"}}},
                    "Invalid HTTP header name bad name: invalid HTTP header name"},
        RefusalCase{{"http://localhost/", "GET", Headers{{"X-A", "a\r\nInjected: 1"}}},
                    "Invalid HTTP header value for X-A: failed to parse header value"},
        RefusalCase{{"http://localhost/", "GET", Headers{{"X-A", std::string("a\x7f")}}},
                    "Invalid HTTP header value for X-A: failed to parse header value"}));

TEST(Relay, UnparsableUrlNamesTheParserProblem) {
  for (const char* url : {"/relative/path", "http://", "http://localhost:99999999/", "not a url"}) {
    auto response = execute_http_request({url, "GET"}, kList);
    ASSERT_FALSE(response) << url;
    EXPECT_TRUE(response.error().starts_with("Invalid HTTP URL: "))
        << url << " -> " << response.error();
    // The parser's own wording is left open, but some detail has to follow the prefix.
    EXPECT_GT(response.error().size(), std::string("Invalid HTTP URL: ").size());
  }
}

// ---- against a real loopback server --------------------------------------------------------

class RelayServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server.server();
    // Reports the request as the server received it. The hasBody field looks at the length
    // headers, since an empty body and no body would both read as an empty text.
    const auto echo = [](const httplib::Request& request, httplib::Response& response) {
      lumo::Json seen{{"method", request.method},
                      {"body", request.body},
                      {"hasBody", request.has_header("Content-Length") ||
                                      request.has_header("Transfer-Encoding")},
                      {"contentType", request.get_header_value("Content-Type")},
                      {"accept", request.get_header_value("Accept")},
                      {"authorization", request.get_header_value("Authorization")},
                      {"tokenCount", request.get_header_value_count("X-Token")},
                      {"token", request.get_header_value("X-Token")}};
      response.set_content(seen.dump(), "application/json");
    };
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    s.Put("/echo", echo);
    s.Delete("/echo", echo);
    s.Patch("/echo", echo);
    s.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("nope", "text/plain");
    });
    s.Get("/odd-status", [](const httplib::Request&, httplib::Response& response) {
      // A code with no standard phrase, for the check that the status text comes back empty.
      response.status = 599;
      response.set_content("odd", "text/plain");
    });
    s.Get("/headers", [](const httplib::Request&, httplib::Response& response) {
      // Covers a plain value, one with non-ASCII bytes, a repeated name, and a repeated name whose
      // second value is not plain text.
      response.set_header("X-Plain", "fine");
      response.set_header("X-Accent", "caf\xC3\xA9");
      response.set_header("X-Multi", "one");
      response.set_header("X-Multi", "two");
      response.set_header("X-Mixed", "good");
      response.set_header("X-Mixed", "bad\xE9");
      response.set_content("", "text/plain");
    });
    s.Get("/bytes", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string("ok\xFF\xFE!"), "text/plain");
    });
    s.Get("/to-outside", [this](const httplib::Request&, httplib::Response& response) {
      // The target lies on an address the list refuses.
      response.set_redirect(outside.url("/steal"), 302);
    });
    s.Get("/to-ftp", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("ftp://127.0.0.1/file", 302);
    });
    s.Get("/loop", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/loop", 302);
    });
    s.Post("/see-other", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/echo", 303);
    });
    s.Post("/temporary", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/echo", 307);
    });
    s.Get("/same-origin", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/echo", 302);
    });
    s.Get("/other-origin", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("http://localhost:" + std::to_string(server.port()) + "/echo", 302);
    });
    s.Get("/cut-short", [](const httplib::Request&, httplib::Response& response) {
      // Promises 1000 bytes and stops after 10, so the failure comes while the body is being read,
      // after the status line.
      response.set_content_provider(1000, "text/plain",
                                    [](size_t, size_t, httplib::DataSink& sink) {
                                      sink.write("0123456789", 10);
                                      return false;
                                    });
    });
    // An answer of `n` bytes, sent in pieces with no length given ahead.
    s.Get("/sized", [](const httplib::Request& request, httplib::Response& response) {
      const std::size_t total = std::stoul(request.get_param_value("n"));
      // Chunked sending announces no length, so the relay has to notice an oversized answer while
      // reading it. The counter lives in the mutable lambda and carries over from one call to the
      // next.
      response.set_chunked_content_provider(
          "text/plain", [total, sent = std::size_t{0}](size_t, httplib::DataSink& sink) mutable {
            // Pieces are at most 1 MiB, and the last one is whatever remains.
            const std::string piece(std::min<std::size_t>(total - sent, 1 << 20), 'a');
            sent += piece.size();
            if (!piece.empty() && !sink.write(piece.data(), piece.size()))
              return false;
            // Marks the end of the chunked body, without which the client would go on waiting for
            // more.
            if (sent == total)
              sink.done();
            return true;
          });
    });
    outside.server().Get("/steal", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("stolen", "text/plain");
    });
    server.start();
    outside.start();
  }

  // Headers and body are optional so that a test can tell leaving them out from passing them
  // empty.
  Result<HttpResponse> send(const std::string& method, const std::string& path,
                            std::optional<Headers> headers = std::nullopt,
                            std::optional<std::string> body = std::nullopt) {
    return execute_http_request({server.url(path), method, std::move(headers), std::move(body)},
                                kList);
  }

  // After recording the failure it returns early, because a failed result has no body to parse.
  static lumo::Json echoed(const Result<HttpResponse>& response) {
    EXPECT_TRUE(response) << response.error();
    if (!response)
      return {};
    return lumo::Json::parse(response->body);
  }

  LoopbackServer server;
  // Bound to a loopback address that the list does not admit, so a request arriving here would
  // mean a redirect was followed without the check.
  LoopbackServer outside{"127.0.0.2"};
};

TEST_F(RelayServerTest, SendsEachMethodWithItsBody) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
    bool has_body;
  };
  // The POST with an empty text still counts as having a body and sends a length header, while a
  // missing body sends none.
  for (const Case& c : std::vector<Case>{{"GET", std::nullopt, false},
                                         {"DELETE", std::nullopt, false},
                                         {"POST", std::string("{\"a\":1}"), true},
                                         {"PUT", std::string("put-body"), true},
                                         {"PATCH", std::string("\xE4\xB8\xAD"), true},
                                         {"POST", std::string(""), true},
                                         {"DELETE", std::string("gone"), true}}) {
    const auto seen = echoed(send(c.method, "/echo", std::nullopt, c.body));
    EXPECT_EQ(seen["method"], c.method);
    EXPECT_EQ(seen["body"], c.body.value_or(""));
    EXPECT_EQ(seen["hasBody"], c.has_body) << c.method;
    // No content type of the client's own; the caller sets one when it wants one.
    EXPECT_EQ(seen["contentType"], "") << c.method;
  }
}

TEST_F(RelayServerTest, HeaderRules) {
  auto seen = echoed(send("POST", "/echo", Headers{{"Content-Type", "application/json"}}, "{}"));
  EXPECT_EQ(seen["contentType"], "application/json");
  // Without an Accept header from the caller, the relay sends one that takes anything.
  EXPECT_EQ(seen["accept"], "*/*");

  seen = echoed(send("GET", "/echo", Headers{{"Accept", "text/plain"}}));
  EXPECT_EQ(seen["accept"], "text/plain");

  // Two keys differing only in case leave one header.
  seen = echoed(send("GET", "/echo", Headers{{"X-Token", "upper"}, {"x-token", "lower"}}));
  // The map sorts capitals before small letters, so "X-Token" is applied first and "x-token" then
  // replaces it.
  EXPECT_EQ(seen["tokenCount"], 1);
  EXPECT_EQ(seen["token"], "lower");

  seen = echoed(send("GET", "/echo", Headers{}));
  EXPECT_EQ(seen["tokenCount"], 0);
}

TEST_F(RelayServerTest, StatusTextIsTheStandardPhrase) {
  auto missing = send("GET", "/missing");
  // An HTTP error status is still a successful relay result; errors are kept for requests that
  // bring back no usable answer.
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->status_text, "Not Found");
  EXPECT_EQ(missing->body, "nope");

  auto odd = send("GET", "/odd-status");
  ASSERT_TRUE(odd) << odd.error();
  EXPECT_EQ(odd->status, 599);
  EXPECT_EQ(odd->status_text, "");
}

TEST_F(RelayServerTest, ResponseHeadersAreLowerCasePlainText) {
  auto response = send("GET", "/headers");
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->headers.at("x-plain"), "fine");
  // A value outside plain ASCII is left out entirely and not returned in altered form.
  EXPECT_FALSE(response->headers.contains("x-accent"));
  // Of repeated headers the last usable value stays. For x-mixed the second value is unusable, so
  // the first one remains.
  EXPECT_EQ(response->headers.at("x-multi"), "two");
  EXPECT_EQ(response->headers.at("x-mixed"), "good");
  EXPECT_FALSE(response->headers.contains("X-Plain"));
}

TEST_F(RelayServerTest, InvalidUtf8BodyComesBackReplaced) {
  auto response = send("GET", "/bytes");
  ASSERT_TRUE(response) << response.error();
  // Each of the two invalid bytes becomes a replacement character of its own, and the text around
  // them is kept.
  EXPECT_EQ(response->body, "ok\xEF\xBF\xBD\xEF\xBF\xBD!");
}

TEST_F(RelayServerTest, UpperCaseSchemeAndHostAreAccepted) {
  // Scheme and host are compared without regard to case, so this passes the same checks as the
  // lower-case form.
  auto response = execute_http_request(
      {"HTTP://LOCALHOST:" + std::to_string(server.port()) + "/echo", "GET"}, kList);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
}

TEST_F(RelayServerTest, RedirectOutsideTheListIsRefusedBeforeItIsFollowed) {
  auto response = send("GET", "/to-outside", Headers{{"Authorization", "Bearer secret"}});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "HTTP host is not allowed: 127.0.0.2");
  // The refusal alone would not prove that nothing was sent; the count on the other server does.
  // The bearer token has not left the first server.
  EXPECT_EQ(outside.count("/steal"), 0u);
  EXPECT_EQ(server.count("/to-outside"), 1u);
}

TEST_F(RelayServerTest, RedirectToAnotherSchemeIsRefused) {
  // A redirect target goes through the same scheme check as a first URL and fails with the same
  // text.
  auto response = send("GET", "/to-ftp");
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "Unsupported HTTP URL scheme");
}

TEST_F(RelayServerTest, RedirectLoopStopsAfterTenHops) {
  auto response = send("GET", "/loop");
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().starts_with("HTTP request failed: ")) << response.error();
  // The first request plus ten followed redirects make 11; the redirect after that ends the
  // transfer.
  EXPECT_EQ(server.count("/loop"), 11u);
}

TEST_F(RelayServerTest, RedirectMethodRules) {
  // A 303 turns the POST into a GET and drops the body together with its content type.
  auto seen = echoed(send("POST", "/see-other", Headers{{"Content-Type", "text/plain"}}, "data"));
  EXPECT_EQ(seen["method"], "GET");
  EXPECT_EQ(seen["body"], "");
  EXPECT_EQ(seen["contentType"], "");

  // A 307 repeats the request unchanged, with method, body and content type.
  seen = echoed(send("POST", "/temporary", Headers{{"Content-Type", "text/plain"}}, "data"));
  EXPECT_EQ(seen["method"], "POST");
  EXPECT_EQ(seen["body"], "data");
  EXPECT_EQ(seen["contentType"], "text/plain");
}

TEST_F(RelayServerTest, CredentialsStayWithTheirOrigin) {
  auto seen = echoed(send("GET", "/same-origin", Headers{{"Authorization", "Bearer a"}}));
  EXPECT_EQ(seen["authorization"], "Bearer a");
  // The hop changes just the host name, yet that is enough to drop both headers, the custom token
  // as well as Authorization.
  seen = echoed(
      send("GET", "/other-origin", Headers{{"Authorization", "Bearer a"}, {"X-Token", "kept"}}));
  EXPECT_EQ(seen["authorization"], "");
  EXPECT_EQ(seen["token"], "");
}

// The session's headers reach a second server (another port, so another origin) only on a hop
// that stays with the first; across origins only the four plain headers go along.
TEST_F(RelayServerTest, ACrossOriginHopCarriesOnlyPlainHeaders) {
  // It shares the first server's address, which the list admits, so the hop is followed and the
  // test is about headers alone.
  LoopbackServer second;
  second.server().Get("/landing", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("landed", "text/plain");
  });
  second.start();
  server.server().Get("/to-second", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(second.url("/landing"), 302);
  });
  const Headers sent{{"Authorization", "Bearer secret"},
                     {"satoken", "secret"},
                     {"x-tenant-id", "t-1"},
                     {"deviceData", "%7B%7D"},
                     {"Cookie", "a=b"},
                     {"Accept", "application/json"},
                     {"Accept-Language", "zh-TW"},
                     {"Content-Type", "text/plain"},
                     {"User-Agent", "LumoDesktop-test"},
                     {"x-trace-id", "T1"}};
  auto response = send("GET", "/to-second", sent);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->body, "landed");
  const auto seen = second.seen();
  ASSERT_EQ(seen.size(), 1u);
  // Names are lower-cased before the comparison, as header names do not depend on case and may
  // arrive in any spelling.
  std::map<std::string, std::string> received;
  for (const auto& [name, value] : seen[0].headers)
    received[text::ascii_lower(name)] = value;
  for (const char* gone :
       {"authorization", "satoken", "x-tenant-id", "devicedata", "cookie", "x-trace-id"})
    EXPECT_FALSE(received.contains(gone)) << gone;
  EXPECT_EQ(received["accept"], "application/json");
  EXPECT_EQ(received["accept-language"], "zh-TW");
  EXPECT_EQ(received["content-type"], "text/plain");
  EXPECT_EQ(received["user-agent"], "LumoDesktop-test");
  // The first server had them all.
  const auto first = server.seen();
  ASSERT_FALSE(first.empty());
  // Shows that the missing headers were dropped at the hop and not before the first request.
  EXPECT_EQ(first.back().headers.count("satoken"), 1u);
}

// A space and CJK text in the path and query go out percent-encoded, as fetch sends them.
TEST_F(RelayServerTest, UrlsAreSentInTheirWhatwgForm) {
  std::string target;
  server.server().Get(R"(/search.*)",
                      [&](const httplib::Request& request, httplib::Response& response) {
                        // The target is the request line's text before the server decodes it, so
                        // it shows the escapes as they were sent.
                        target = request.target;
                        response.set_content("ok", "text/plain");
                      });
  // The fragment is not sent at all, and the apostrophe in the query is encoded as %27.
  auto response = send("GET", "/search me/\xE4\xB8\xAD?q=a b&w=\xE6\x96\x87'x#frag ment");
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(target, "/search%20me/%E4%B8%AD?q=a%20b&w=%E6%96%87%27x");
}

TEST(WhatwgUrlText, EncodesEachPartWithItsSet) {
  // Surrounding whitespace goes and the backslash becomes a slash. Each part then has its own set
  // of characters to encode: a double quote is encoded in the query while backtick and braces stay
  // there, but a backtick in the fragment becomes %60.
  EXPECT_EQ(whatwg_url_text("  http://h/a b\\c?x=\"1\"`{}#f g`\n"),
            "http://h/a%20b/c?x=%221%22`{}#f%20g%60");
  // Existing escapes are left alone; encoding their percent sign again would change the address.
  EXPECT_EQ(whatwg_url_text("http://h/p%20q?%41"), "http://h/p%20q?%41");
  EXPECT_EQ(whatwg_url_text("http://h/{x}<y>"), "http://h/%7Bx%7D%3Cy%3E");
  EXPECT_EQ(whatwg_url_text("http://h"), "http://h");
}

TEST_F(RelayServerTest, BodyCutShortIsAReadFailure) {
  auto response = send("GET", "/cut-short");
  ASSERT_FALSE(response);
  // The prefix differs from "HTTP request failed" because the status had already arrived when the
  // transfer broke.
  EXPECT_TRUE(response.error().starts_with("HTTP response read failed: ")) << response.error();
}

TEST_F(RelayServerTest, BodiesAreBoundedAt32MiB) {
  // The limit is inclusive: a body of exactly this size passes, and one byte more is refused as a
  // whole instead of being cut.
  auto within = send("GET", "/sized?n=" + std::to_string(kMaxRelayBodyBytes));
  ASSERT_TRUE(within) << within.error();
  EXPECT_EQ(within->body.size(), kMaxRelayBodyBytes);
  auto over = send("GET", "/sized?n=" + std::to_string(kMaxRelayBodyBytes + 1));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(),
            "HTTP response read failed: the answer is larger than 32 MiB; caused by: the relay "
            "carries no larger answers");
}

TEST(Relay, RefusedConnectionIsARequestFailure) {
  LoopbackServer closed;
  // Starting and stopping the server gives an address whose port was just given up, so connecting
  // fails.
  closed.start();
  const std::string url = closed.url("/");
  closed.stop();
  auto response = execute_http_request({url, "GET"}, kList);
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().starts_with("HTTP request failed: ")) << response.error();
}

}  // namespace
}  // namespace lumo::http

namespace lumo::http {
namespace {

// An exiting application does not wait for a slow server: the transfer in flight ends once the
// shutdown flag is raised, with a text that says why.
TEST(Relay, ShutdownAbortsATransferInFlight) {
  LoopbackServer slow;
  // Set by the test and read by the handler on a server thread, hence atomic.
  std::atomic<bool> release{false};
  slow.server().Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
    while (!release)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    response.set_content("late", "text/plain");
  });
  slow.start();
  // The relay call blocks, so it runs on a thread of its own while this one raises the flag.
  auto answer = std::async(std::launch::async, [&] {
    return execute_http_request({slow.url("/slow"), "GET"}, kList);
  });
  // Waits until the server has the request. Raising the flag earlier would test a call that had
  // not started its transfer.
  while (slow.count("/slow") == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  shutdown::request();
  // The outcome is stored and not asserted yet. Leaving here would keep the handler looping and
  // the shutdown flag raised for whatever test runs next in the process.
  const bool ended = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Lets the handler finish so that the server can stop; by now the relay call should have ended
  // without its answer.
  release = true;
  shutdown::reset();
  ASSERT_TRUE(ended);
  const auto response = answer.get();
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().starts_with("HTTP request failed: "));
  // The reason comes last in the chain as the innermost cause, behind the general prefix.
  EXPECT_TRUE(response.error().ends_with("; caused by: the application is shutting down"))
      << response.error();
}

}  // namespace
}  // namespace lumo::http
