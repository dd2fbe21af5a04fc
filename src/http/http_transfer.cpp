/*
 * Sends a request with libcurl and follows redirects itself, so that each new address can be
 * checked and the request changed before it is sent. perform sets the handle's general options,
 * then loops: one curl_easy_perform per hop, with a shared Hop through which the callbacks track
 * status, time limits and shutdown and pass data to the sinks. A redirect leads to the next round
 * or a refusal, and other outcomes end in the TransferReport. parse_allowed_url is the gate for
 * addresses under an allow-list. Header names in a request must be lower case, because they are
 * compared as written.
 */
#include "http/http_transfer.h"

#include <algorithm>
#include <cstring>

#include "http/http_url.h"
#include "lumo/shutdown.h"
#include "lumo/text.h"

namespace lumo::http {
namespace {

using Clock = std::chrono::steady_clock;

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What a hop to another origin may carry of the caller's headers: nothing that could identify
// the session (Authorization, Cookie, satoken, x-tenant-id, deviceData...).
bool crosses_origins(std::string_view name) {
  return name == "accept" || name == "accept-language" || name == "content-type" ||
         name == "user-agent";
}

std::string origin_of(CURLU* url) {
  std::string port = url_part(url, CURLUPART_PORT);
  const std::string scheme = text::ascii_lower(url_part(url, CURLUPART_SCHEME));
  if (port.empty())
    port = scheme == "https" ? "443" : "80";
  return scheme + "://" + text::ascii_lower(url_part(url, CURLUPART_HOST)) + ":" + port;
}

// A URL for comparing origins and schemes; empty when libcurl cannot read it.
CurlUrl parse_plain(const std::string& text) {
  ensure_curl_initialised();
  CurlUrl url(curl_url());
  if (url &&
      curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    url.reset();
  return url;
}

// The state of one hop, seen by the callbacks.
struct Hop {
  const TransferSinks* sinks = nullptr;
  CURL* easy = nullptr;
  std::chrono::milliseconds phase_timeout{0};
  // Limit for the current phase: first the response head, then the body.
  Clock::time_point deadline;
  long status = 0;
  bool has_location = false;
  bool head_complete = false;
  bool timed_out = false;
  bool shutting_down = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new response head (an interim 1xx answer comes before the final one).
    const auto space = line.find(' ');
    // Three characters after the first space: "HTTP/1.1 404 Not Found" gives 404. A line without a
    // space gives 0.
    hop.status = space == std::string_view::npos
                     ? 0
                     : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    hop.has_location = false;
    hop.head_complete = false;
  } else if (line == "\r\n" || line == "\n") {
    // The empty line after an interim 1xx head ends nothing, so the wait for the real head keeps
    // its deadline.
    if (hop.status >= 200) {
      hop.head_complete = true;
      // The body gets its own time limit once the head is in.
      hop.deadline = Clock::now() + hop.phase_timeout;
    }
  } else if (line.size() > 9 && text::ascii_lower(line.substr(0, 9)) == "location:") {
    hop.has_location = true;
  }
  if (hop.sinks->header)
    hop.sinks->header(line);
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const std::size_t length = size * count;
  // A redirect's own body is not the answer.
  if (is_redirect(hop.status) && hop.has_location)
    return length;
  // A count other than length makes libcurl stop with a write error; that is how a sink ends the
  // transfer.
  if (hop.sinks->body && !hop.sinks->body(std::string_view(data, length), hop.status))
    return 0;
  return length;
}

// libcurl calls this regularly, also while no data moves, so shutdown and the phase limit are
// noticed on a silent connection. A non-zero answer ends the transfer with
// CURLE_ABORTED_BY_CALLBACK, and the flags keep the reason.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& hop = *static_cast<Hop*>(user);
  if (shutdown::requested()) {
    hop.shutting_down = true;
    return 1;
  }
  if (hop.phase_timeout.count() > 0 && Clock::now() > hop.deadline) {
    hop.timed_out = true;
    return 1;
  }
  return 0;
}

}  // namespace

Result<CurlUrl> parse_allowed_url(std::string_view text, const AllowList& allow_list) {
  ensure_curl_initialised();
  CurlUrl url(curl_url());
  if (!url)
    return fail(std::string("Invalid HTTP URL: out of memory"));
  // The text is brought to the form fetch would send (a space as %20, non-ASCII escaped) first.
  const std::string prepared = whatwg_url_text(text);
  // The flag lets other schemes through the parser, so that the check below can answer them with
  // its own message.
  const CURLUcode parsed =
      curl_url_set(url.get(), CURLUPART_URL, prepared.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (parsed != CURLUE_OK)
    return fail("Invalid HTTP URL: " + std::string(curl_url_strerror(parsed)));
  const std::string scheme = text::ascii_lower(url_part(url.get(), CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https")
    return fail(std::string("Unsupported HTTP URL scheme"));
  curl_url_set(url.get(), CURLUPART_SCHEME, scheme.c_str(), 0);
  // Punycode puts an international name into the ASCII form the allow-list is compared with.
  // url_part gives "" when the conversion fails, which ends in the host error below.
  const std::string host = text::ascii_lower(url_part(url.get(), CURLUPART_HOST, CURLU_PUNYCODE));
  if (host.empty())
    return fail(std::string("HTTP URL host is required"));
  if (!is_host_allowed(allow_list, host))
    return fail("HTTP host is not allowed: " + host);
  return url;
}

Transfer::Transfer(TransferPolicy policy) : m_policy(std::move(policy)), m_easy(make_curl_easy()) {}

TransferReport Transfer::perform(TransferRequest request, const TransferSinks& sinks) {
  TransferReport report;
  CURL* handle = m_easy.get();
  const auto started = Clock::now();
  char detail[CURL_ERROR_SIZE];
  Hop hop;
  hop.sinks = &sinks;
  hop.easy = handle;
  hop.phase_timeout = m_policy.phase_timeout;

  // The handle keeps pointers to detail and hop, both local to this call, so each call sets the
  // options again.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
  // Keeps libcurl from using signals for its time limits, which do not suit a program with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // With redirects left to the loop below, libcurl still reports the target through
  // CURLINFO_REDIRECT_URL.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
  // on_progress is called only when progress reports are switched on.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);
  if (m_policy.connect_timeout.count() > 0)
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(m_policy.connect_timeout.count()));
  if (!m_policy.user_agent.empty())
    curl_easy_setopt(handle, CURLOPT_USERAGENT, m_policy.user_agent.c_str());
  if (m_policy.buffer_size > 0)
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, m_policy.buffer_size);
  if (m_policy.stall_timeout.count() > 0) {
    // Fewer than one byte a second for the whole stall time ends the transfer.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(m_policy.stall_timeout.count()));
  }
  // libcurl does not copy this list, so it has to live through all hops.
  CurlSlist resolve;
  for (const auto& entry : m_policy.resolve) {
    if (!append_header_line(resolve, entry)) {
      report.code = CURLE_OUT_OF_MEMORY;
      return report;
    }
  }
  curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.get());

  // With an allow-list the checked, parsed URL is the one sent; without, libcurl reads the text.
  CurlUrl url;
  if (m_policy.allow_list) {
    auto parsed = parse_allowed_url(request.url, *m_policy.allow_list);
    if (!parsed) {
      report.refused_url = std::move(parsed.error());
      return report;
    }
    url = std::move(*parsed);
  }
  std::string current = request.url;
  if (m_policy.url_check) {
    if (auto allowed = m_policy.url_check(current); !allowed) {
      report.refused_url = std::move(allowed.error());
      return report;
    }
  }

  // hop_count is the number of redirects followed so far: a limit of 10 allows 11 requests.
  for (int hop_count = 0;; ++hop_count) {
    // Also used by libcurl without a copy, so it must outlive this round's curl_easy_perform.
    CurlSlist header_list;
    bool has_content_type = false;
    bool ok = true;
    for (const auto& [name, value] : request.headers) {
      has_content_type = has_content_type || name == "content-type";
      // curl drops a header given as "name:"; "name;" sends it with an empty value.
      ok = ok && append_header_line(header_list, value.empty() ? name + ";" : name + ": " + value);
    }
    // No content type of curl's own, and no 100-continue round trip.
    if (!has_content_type)
      ok = ok && append_header_line(header_list, "Content-Type:");
    ok = ok && append_header_line(header_list, "Expect:");
    if (!ok) {
      report.code = CURLE_OUT_OF_MEMORY;
      return report;
    }

    const std::string& method = request.method;
    // These three methods send a body even when none was given, as an empty one with length 0.
    const bool carries_body =
        request.body.has_value() || method == "POST" || method == "PUT" || method == "PATCH";
    if (url)
      curl_easy_setopt(handle, CURLOPT_CURLU, url.get());
    else
      curl_easy_setopt(handle, CURLOPT_URL, current.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
    // Clears a method name left by the previous hop, for example DELETE before a 303 turns it into
    // GET.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, nullptr);
    if (carries_body) {
      const std::string empty;
      const std::string& data = request.body ? *request.body : empty;
      // The size comes first because COPYPOSTFIELDS copies that many bytes; without it the copy
      // would stop at the first zero byte.
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
      curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, data.c_str());
    } else {
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
    // The body option has made the request a POST and HTTPGET a GET, so other methods only replace
    // the name.
    if (method != "GET" && method != "POST")
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    // The body option turned this GET into a POST; the name is put back.
    if (method == "GET" && carries_body)
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
    if (m_policy.total_timeout.count() > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          m_policy.total_timeout - (Clock::now() - started));
      // Zero must not reach CURLOPT_TIMEOUT_MS, where it means no limit. With a total of 30000 ms
      // and 12000 ms used, this hop gets 18000.
      if (left.count() <= 0) {
        report.code = CURLE_OPERATION_TIMEDOUT;
        report.detail = "Operation timed out after " +
                        std::to_string(m_policy.total_timeout.count()) + " milliseconds";
        return report;
      }
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }

    // Fresh state for the hop. timed_out and shutting_down need no reset, as either one ends the
    // whole call.
    hop.status = 0;
    hop.has_location = false;
    hop.head_complete = false;
    hop.deadline = Clock::now() + m_policy.phase_timeout;
    detail[0] = '\0';
    report.code = curl_easy_perform(handle);
    report.detail = detail;
    report.head_complete = hop.head_complete;
    report.timed_out = hop.timed_out;
    report.shutting_down = hop.shutting_down;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &report.status);
    long os_errno = 0;
    if (curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK)
      report.os_errno = os_errno;
    char* effective = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    report.effective_url = effective != nullptr ? effective : "";
    if (report.code != CURLE_OK)
      return report;

    char* location = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
    // A redirect status without a Location header is a final answer; on_body has passed its body
    // on for the same reason.
    if (!is_redirect(report.status) || location == nullptr)
      return report;
    if (hop_count == m_policy.max_redirects) {
      report.code = CURLE_TOO_MANY_REDIRECTS;
      report.detail = "Maximum (" + std::to_string(m_policy.max_redirects) + ") redirects followed";
      return report;
    }
    const std::string target = location;
    if (m_policy.url_check) {
      if (auto allowed = m_policy.url_check(target); !allowed) {
        report.refused_url = std::move(allowed.error());
        return report;
      }
    }
    CurlUrl next;
    if (m_policy.allow_list) {
      auto parsed = parse_allowed_url(target, *m_policy.allow_list);
      if (!parsed) {
        report.refused_url = std::move(parsed.error());
        return report;
      }
      next = std::move(*parsed);
    }
    // An already parsed address is used as it is; the text is parsed only where no allow-list
    // supplied one.
    const CurlUrl from_plain = url ? CurlUrl() : parse_plain(current);
    const CurlUrl to_plain = next ? CurlUrl() : parse_plain(target);
    CURLU* from = url ? url.get() : from_plain.get();
    CURLU* to = next ? next.get() : to_plain.get();
    if (m_policy.refuse_https_downgrade && from != nullptr && to != nullptr &&
        text::ascii_lower(url_part(from, CURLUPART_SCHEME)) == "https" &&
        text::ascii_lower(url_part(to, CURLUPART_SCHEME)) != "https") {
      report.refused_downgrade = true;
      return report;
    }
    // 303, and 301/302 after a POST, continue as GET without the body.
    if (report.status == 303 ||
        ((report.status == 301 || report.status == 302) && request.method == "POST")) {
      request.method = "GET";
      request.body.reset();
      // These headers described the body that has just been dropped.
      std::erase_if(request.headers, [](const auto& entry) {
        return entry.first == "content-type" || entry.first == "content-length" ||
               entry.first == "content-encoding" || entry.first == "transfer-encoding";
      });
    }
    // The caller's headers stay with the origin they were given for.
    if (!request.headers.empty() &&
        (from == nullptr || to == nullptr || origin_of(to) != origin_of(from)))
      std::erase_if(request.headers,
                    [](const auto& entry) { return !crosses_origins(entry.first); });
    // from and to may point into these handles, so the moves come after their last use.
    url = std::move(next);
    current = target;
  }
}

}  // namespace lumo::http
