// One libcurl transfer for every HTTP client of the application. A policy says how long it may
// take, how many redirects it follows and which hosts it may reach; the caller's sinks take the
// final answer's head and body. Redirects are followed here, hop by hop, so each target passes
// the policy before it is contacted.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/http_allow_list.h"
#include "http/http_curl.h"
#include "lumo/result.h"

namespace lumo::http {

struct TransferPolicy {
  // Zero leaves the connect limit to libcurl and switches the others off.
  std::chrono::milliseconds connect_timeout{0};
  // The whole transfer, every redirect included.
  std::chrono::milliseconds total_timeout{0};
  // The answer's head may take this long, and then its body as long again.
  std::chrono::milliseconds phase_timeout{0};
  // The transfer ends once no byte has moved for this long (whole seconds).
  std::chrono::seconds stall_timeout{0};
  int max_redirects = 10;
  // When set, the first URL and every redirect target must name a host it allows.
  std::optional<AllowList> allow_list;
  // When set, asked about the first URL and every redirect target before anything is resolved
  // or sent; a failure ends the transfer with its text (TransferReport::refused_url).
  std::function<Result<void>(const std::string& url)> url_check;
  // Host overrides for libcurl's resolver ("host:port:address").
  std::vector<std::string> resolve;
  // A redirect from https to http ends the transfer.
  bool refuse_https_downgrade = false;
  std::string user_agent;
  long buffer_size = 0;
};

struct TransferRequest {
  std::string url;
  std::string method = "GET";
  // Lower-case names, each at most once.
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct TransferSinks {
  // Every header line as libcurl hands it over, status lines included (a redirect's too).
  std::function<void(std::string_view line)> header;
  // Body bytes of the answer that is not followed, with its status; false stops the transfer
  // (CURLE_WRITE_ERROR).
  std::function<bool(std::string_view bytes, long status)> body;
};

struct TransferReport {
  CURLcode code = CURLE_OK;
  // libcurl's error text of the failed hop, "" when it gave none.
  std::string detail;
  long status = 0;
  long os_errno = 0;
  std::string effective_url;
  bool head_complete = false;
  // The phase limit ran out, or the application is shutting down (code is then
  // CURLE_ABORTED_BY_CALLBACK).
  bool timed_out = false;
  bool shutting_down = false;
  // A URL the allow-list or the URL check refused, with the reason; a refused https to http
  // hop.
  std::optional<std::string> refused_url;
  bool refused_downgrade = false;

  [[nodiscard]] bool ok() const { return code == CURLE_OK && !refused_url && !refused_downgrade; }
};

// Parses an absolute URL and checks the scheme, the host and the allow-list. The parsed URL is
// what a transfer uses, so the host checked is the host contacted.
Result<CurlUrl> parse_allowed_url(std::string_view text, const AllowList& allow_list);

class Transfer {
 public:
  explicit Transfer(TransferPolicy policy);

  // False when libcurl could not make a handle.
  [[nodiscard]] bool valid() const { return m_easy != nullptr; }

  // One request and the redirects it is answered with. Blocking. The handle (and its
  // connections) are kept for the next call.
  TransferReport perform(TransferRequest request, const TransferSinks& sinks);

 private:
  TransferPolicy m_policy;
  CurlEasy m_easy;
};

}  // namespace lumo::http
