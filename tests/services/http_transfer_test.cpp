// The one libcurl transfer under its policy: redirect limit, allow-list on redirect targets,
// time limits, against a real server on loopback.
#include "http/http_transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "loopback_server.h"

namespace lumo::http {
namespace {

using namespace std::chrono_literals;
using lumo::testing::LoopbackServer;

// Each test runs on a new fixture object, so the server, its request counts and the answered set
// start empty every time. SetUp registers the routes, and fetch runs one transfer against them and
// returns its report together with the bytes the sink received.
class TransferPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server.server();
    // /hop/<n> redirects to /hop/<n - 1>; /hop/0 answers.
    s.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      // The route pattern admits only digits here, so n is never negative and the chain ends at 0:
      // /hop/3 leads through 2 and 1 to 0, three redirects in all.
      const int n = std::stoi(request.matches[1]);
      if (n == 0) {
        response.set_content("arrived", "text/plain");
        return;
      }
      response.status = 302;
      response.set_header("Location", "/hop/" + std::to_string(n - 1));
      response.set_content("redirect body", "text/plain");
    });
    s.Get("/off-list", [](const httplib::Request&, httplib::Response& response) {
      response.status = 307;
      // The .invalid top-level domain is reserved and never resolves, so following this redirect
      // ends in a lookup error, not in a real request.
      response.set_header("Location", "http://files.example.invalid/a.bin");
    });
    s.Get("/slow-head", [this](const httplib::Request& request, httplib::Response& response) {
      // Well past the 300ms limits and well inside the 5000ms ones in the time limit test;
      // changing it means keeping that gap on both sides.
      std::this_thread::sleep_for(1500ms);
      response.set_content("late", "text/plain");
      std::lock_guard lock(answered_mutex);
      // Recorded only after the sleep, on a server thread, hence the lock. A client that gave up
      // at 300ms finds its key still missing.
      answered.insert(request.get_param_value("case"));
    });
    server.start();
  }

  struct Answer {
    TransferReport report;
    std::string body;
  };

  // The cases whose slow answer the server has given.
  bool answered_case(const std::string& name) {
    std::lock_guard lock(answered_mutex);
    return answered.contains(name);
  }
  std::mutex answered_mutex;
  std::set<std::string> answered;

  // Takes the policy by value, so a test can use the same one for several fetches. The sink
  // appends each piece to answer.body, which therefore holds whatever arrived even when the
  // transfer fails.
  Answer fetch(TransferPolicy policy, const std::string& path) {
    Transfer transfer(std::move(policy));
    EXPECT_TRUE(transfer.valid());
    Answer answer;
    answer.report =
        transfer.perform({server.url(path)}, {nullptr, [&answer](std::string_view bytes, long) {
                                                answer.body.append(bytes);
                                                return true;
                                              }});
    return answer;
  }

  // Declared last so that it is destroyed first: its destructor stops and joins the serving thread
  // while the mutex and set used by the /slow-head handler still exist.
  LoopbackServer server;
};

TEST_F(TransferPolicyTest, FollowsRedirectsUpToTheLimit) {
  struct Case {
    const char* path;
    int max_redirects;
    CURLcode code;
    const char* body;
  };
  const Case cases[] = {
      {"/hop/0", 0, CURLE_OK, "arrived"},
      {"/hop/3", 3, CURLE_OK, "arrived"},  // a redirect's own body never reaches the sink
      {"/hop/4", 3, CURLE_TOO_MANY_REDIRECTS, ""},
      {"/hop/1", 0, CURLE_TOO_MANY_REDIRECTS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TransferPolicy policy;
    policy.max_redirects = c.max_redirects;
    const Answer answer = fetch(policy, c.path);
    EXPECT_EQ(answer.report.code, c.code);
    EXPECT_EQ(answer.body, c.body);
    if (c.code == CURLE_OK) {
      EXPECT_EQ(answer.report.status, 200);
    }
  }
  // Only the first two cases get this far, /hop/0 directly and /hop/3 after three redirects.
  EXPECT_EQ(server.count("/hop/0"), 2u);
  EXPECT_EQ(server.count("/hop/4"), 1u);
  // /hop/4 stopped at /hop/1, whose redirect was one too many.
  EXPECT_EQ(server.count("/hop/1"), 3u);
}

TEST_F(TransferPolicyTest, RefusesARedirectOffTheAllowList) {
  TransferPolicy policy;
  policy.allow_list = AllowList{"platform.example", "", ""};
  const Answer refused = fetch(policy, "/off-list");
  EXPECT_FALSE(refused.report.ok());
  EXPECT_EQ(refused.report.refused_url, "HTTP host is not allowed: files.example.invalid");
  // The status stays that of the redirect response, since the refused target is never requested.
  EXPECT_EQ(refused.report.status, 307);
  EXPECT_EQ(refused.body, "");
  // Loopback is on every list: the same policy reaches the server itself.
  EXPECT_TRUE(fetch(policy, "/hop/2").report.ok());

  // Without a list the redirect is followed, to a host that does not resolve.
  const Answer followed = fetch(TransferPolicy{}, "/off-list");
  EXPECT_FALSE(followed.report.refused_url);
  EXPECT_EQ(followed.report.code, CURLE_COULDNT_RESOLVE_HOST);
}

TEST_F(TransferPolicyTest, EndsATransferThatOutlastsItsTimeLimit) {
  struct Case {
    const char* name;
    const char* key;
    std::chrono::milliseconds total;
    std::chrono::milliseconds phase;
    CURLcode code;
    bool timed_out;
  };
  // With the head delayed 1500ms, the total limit surfaces as curl's own timeout and leaves
  // timed_out false, while the phase limit aborts from a callback and sets it. A limit of 0ms must
  // not fire, or the first two cases would not end with different codes.
  const Case cases[] = {
      {"total limit", "total", 300ms, 0ms, CURLE_OPERATION_TIMEDOUT, false},
      {"head limit", "head", 0ms, 300ms, CURLE_ABORTED_BY_CALLBACK, true},
      {"within both", "both", 5000ms, 5000ms, CURLE_OK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferPolicy policy;
    policy.total_timeout = c.total;
    policy.phase_timeout = c.phase;
    const Answer answer = fetch(policy, std::string("/slow-head?case=") + c.key);
    EXPECT_EQ(answer.report.code, c.code);
    EXPECT_EQ(answer.report.timed_out, c.timed_out);
    // A transfer cut off while waiting must not claim a complete head; for CURLE_OK the check
    // passes whatever the flag says.
    EXPECT_FALSE(answer.report.head_complete && c.code != CURLE_OK);
    if (c.code != CURLE_OK) {
      EXPECT_FALSE(answered_case(c.key));  // ended before the server answered
    } else {
      EXPECT_EQ(answer.body, "late");
    }
  }
}

}  // namespace
}  // namespace lumo::http
