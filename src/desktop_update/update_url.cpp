/*
 * Decides whether an update address may be used, by parsing it with libcurl's URL parser and
 * comparing scheme and host with a policy. The policy comes from two compile-time macros, but the
 * check takes it as an argument and so can run against another one. A refusal carries the
 * address's summary, which parses the text again and leaves out the query.
 */
#include "desktop_update/update_url.h"

#include <algorithm>

#include "http/http_curl.h"
#include "lumo/text.h"

#ifndef LUMO_UPDATE_HOSTS
#define LUMO_UPDATE_HOSTS ""
#endif
#ifndef LUMO_UPDATE_ALLOW_LOOPBACK
#define LUMO_UPDATE_ALLOW_LOOPBACK 0
#endif

namespace lumo::desktop_update {
namespace {

constexpr std::string_view kLoopbackHosts[] = {"localhost", "127.0.0.1", "[::1]"};

http::CurlUrl parse_url(std::string_view text) {
  http::ensure_curl_initialised();
  http::CurlUrl url(curl_url());
  if (!url)
    return url;
  const std::string owned(text);
  // The flag lets schemes libcurl cannot transfer parse too, so the policy refuses them and the
  // summary can still show host and path.
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    url.reset();
  return url;
}

// Neighbouring separators add no empty entry: "A.example; b.example" gives "a.example" and
// "b.example".
std::vector<std::string> split_hosts(std::string_view text) {
  std::vector<std::string> hosts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(";, ", start), text.size());
    if (end > start)
      hosts.push_back(lumo::text::ascii_lower(text.substr(start, end - start)));
    start = end + 1;
  }
  return hosts;
}

}  // namespace

const UpdateUrlPolicy& build_update_url_policy() {
  static const UpdateUrlPolicy policy{split_hosts(LUMO_UPDATE_HOSTS),
                                      LUMO_UPDATE_ALLOW_LOOPBACK != 0};
  return policy;
}

std::string update_url_summary(std::string_view text) {
  const http::CurlUrl url = parse_url(text);
  if (!url)
    return "invalid-url";
  std::string host = http::url_part(url.get(), CURLUPART_HOST);
  if (host.empty())
    host = "unknown-host";
  return host + http::url_part(url.get(), CURLUPART_PATH);
}

Result<void> check_update_url(std::string_view text, const UpdateUrlPolicy& policy) {
  const auto refuse = [&] { return fail("更新地址不被允许：" + update_url_summary(text)); };
  const http::CurlUrl url = parse_url(text);
  if (!url)
    return refuse();
  const std::string scheme = lumo::text::ascii_lower(http::url_part(url.get(), CURLUPART_SCHEME));
  // A non-ASCII host is compared in punycode, so the list must hold its xn-- spelling.
  const std::string host =
      lumo::text::ascii_lower(http::url_part(url.get(), CURLUPART_HOST, CURLU_PUNYCODE));
  if (host.empty())
    return refuse();
  const bool loopback = std::find(std::begin(kLoopbackHosts), std::end(kLoopbackHosts), host) !=
                        std::end(kLoopbackHosts);
  // With loopback off, such a host can still pass below when it is listed and uses https.
  if (policy.allow_loopback && loopback && (scheme == "http" || scheme == "https"))
    return {};
  if (scheme == "https" &&
      std::find(policy.hosts.begin(), policy.hosts.end(), host) != policy.hosts.end())
    return {};
  return refuse();
}

}  // namespace lumo::desktop_update
