#include "http/http_request.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "http/http_curl.h"
#include "http/http_encoding.h"
#include "http/http_status.h"
#include "http/http_url.h"
#include "lumo/shutdown.h"

namespace lumo::http {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(60);
constexpr int kMaxRedirects = 10;

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9')
    return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
    return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool is_token(std::string_view text) {
  if (text.empty())
    return false;
  for (const char c : text) {
    if (!is_token_char(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}

// Parses an absolute URL and checks the scheme, the host and the allow-list. The parsed URL
// is what the transfer uses, so the host checked is the host contacted.
Result<CurlUrl> parse_allowed_url(std::string_view text, const AllowList& allow_list) {
  ensure_curl_initialised();
  CurlUrl url(curl_url());
  if (!url)
    return fail(std::string("Invalid HTTP URL: out of memory"));
  // The text is brought to the form fetch would send (a space as %20, non-ASCII escaped) first.
  const std::string prepared = whatwg_url_text(text);
  const CURLUcode parsed =
      curl_url_set(url.get(), CURLUPART_URL, prepared.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (parsed != CURLUE_OK)
    return fail("Invalid HTTP URL: " + std::string(curl_url_strerror(parsed)));
  const std::string scheme = ascii_lower(url_part(url.get(), CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https")
    return fail(std::string("Unsupported HTTP URL scheme"));
  curl_url_set(url.get(), CURLUPART_SCHEME, scheme.c_str(), 0);
  const std::string host = ascii_lower(url_part(url.get(), CURLUPART_HOST, CURLU_PUNYCODE));
  if (host.empty())
    return fail(std::string("HTTP URL host is required"));
  if (!is_host_allowed(allow_list, host))
    return fail("HTTP host is not allowed: " + host);
  return url;
}

struct Exchange {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  long status = 0;
  bool head_complete = false;
  bool timed_out = false;
  bool shutting_down = false;
  Clock::time_point deadline;
};

std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new response head (an interim 1xx answer comes before the final one).
    exchange.headers.clear();
    exchange.head_complete = false;
    const auto space = line.find(' ');
    exchange.status = space == std::string_view::npos
                          ? 0
                          : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    return length;
  }
  if (line == "\r\n" || line == "\n") {
    if (exchange.status >= 200) {
      exchange.head_complete = true;
      // The body gets its own time limit once the head is in.
      exchange.deadline = Clock::now() + kTimeout;
    }
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return length;
  const std::string_view name = line.substr(0, colon);
  if (!is_token(name))
    return length;
  exchange.headers.emplace_back(ascii_lower(name), std::string(trim_ows(line.substr(colon + 1))));
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  exchange.body.append(data, size * count);
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (shutdown::requested()) {
    exchange.shutting_down = true;
    return 1;
  }
  if (Clock::now() > exchange.deadline) {
    exchange.timed_out = true;
    return 1;
  }
  return 0;
}

ClientError client_error(CURL* easy, CURLcode code, const char* detail, const Exchange& exchange) {
  if (code == CURLE_ABORTED_BY_CALLBACK && exchange.shutting_down)
    return ClientError{curl_easy_strerror(code), {"the application is shutting down"}};
  if (code == CURLE_ABORTED_BY_CALLBACK && exchange.timed_out) {
    return ClientError{curl_easy_strerror(CURLE_OPERATION_TIMEDOUT),
                       {exchange.head_complete ? "the response body took longer than 60 seconds"
                                               : "no response within 60 seconds"}};
  }
  ClientError error{curl_easy_strerror(code), {}};
  if (detail[0] != '\0' && error.message != detail)
    error.causes.emplace_back(detail);
  long os_errno = 0;
  if (curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK && os_errno != 0)
    error.causes.emplace_back(std::strerror(static_cast<int>(os_errno)));
  return error;
}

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
  const std::string scheme = url_part(url, CURLUPART_SCHEME);
  if (port.empty())
    port = scheme == "https" ? "443" : "80";
  return scheme + "://" + ascii_lower(url_part(url, CURLUPART_HOST)) + ":" + port;
}

}  // namespace

void to_json(lumo::Json& out, const HttpResponse& response) {
  out = lumo::Json::object();
  out["status"] = response.status;
  out["statusText"] = response.status_text;
  out["headers"] = response.headers;
  out["body"] = response.body;
}

std::string format_error_chain(std::string_view context, const ClientError& error) {
  std::string text(context);
  text += ": ";
  text += error.message;
  for (const auto& cause : error.causes) {
    text += "; caused by: ";
    text += cause;
  }
  return text;
}

bool is_header_name(std::string_view name) {
  return is_token(name);
}

bool is_request_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte == 0x7F))
      return false;
  }
  return true;
}

bool is_response_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E))
      return false;
  }
  return true;
}

Result<HttpResponse> execute_http_request(const HttpRequest& request) {
  return execute_http_request(request, build_allow_list());
}

Result<HttpResponse> execute_http_request(const HttpRequest& request, const AllowList& allow_list) {
  // 1. Method.
  if (!is_token(request.method))
    return fail(std::string("Invalid HTTP method: invalid HTTP method"));
  static constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "DELETE", "PATCH"};
  bool supported = false;
  for (const auto method : kMethods)
    supported = supported || request.method == method;
  if (!supported)
    return fail("Unsupported HTTP method: " + request.method);

  // 2. to 5. URL, scheme, host, allow-list.
  auto url = parse_allowed_url(request.url, allow_list);
  if (!url)
    return fail(std::move(url.error()));

  // 6. Client.
  CurlEasy easy = make_curl_easy();
  if (!easy)
    return fail(
        format_error_chain("HTTP client build failed", {"failed to create a curl handle", {}}));

  // 7. Headers: lower-case names, later entries replace earlier ones of the same name.
  std::vector<std::pair<std::string, std::string>> headers;
  if (request.headers) {
    for (const auto& [name, value] : *request.headers) {
      if (!is_token(name))
        return fail("Invalid HTTP header name " + name + ": invalid HTTP header name");
      if (!is_request_header_value(value))
        return fail("Invalid HTTP header value for " + name + ": failed to parse header value");
      const std::string lowered = ascii_lower(name);
      std::erase_if(headers, [&](const auto& entry) { return entry.first == lowered; });
      headers.emplace_back(lowered, value);
    }
  }

  // 8. Body.
  std::string method = request.method;
  std::optional<std::string> body = request.body;

  CURL* handle = easy.get();
  char detail[CURL_ERROR_SIZE];
  Exchange exchange;
  exchange.deadline = Clock::now() + kTimeout;
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);

  // 9. Send, following redirects here so that every hop passes the allow-list.
  for (int hop = 0;; ++hop) {
    CurlSlist header_list;
    bool has_content_type = false;
    bool ok = true;
    for (const auto& [name, value] : headers) {
      has_content_type = has_content_type || name == "content-type";
      // curl drops a header given as "name:"; "name;" sends it with an empty value.
      ok = ok && append_header_line(header_list, value.empty() ? name + ";" : name + ": " + value);
    }
    // No content type of curl's own, and no 100-continue round trip.
    if (!has_content_type)
      ok = ok && append_header_line(header_list, "Content-Type:");
    ok = ok && append_header_line(header_list, "Expect:");
    if (!ok)
      return fail(format_error_chain("HTTP client build failed", {"out of memory", {}}));

    const bool carries_body =
        body.has_value() || method == "POST" || method == "PUT" || method == "PATCH";
    curl_easy_setopt(handle, CURLOPT_CURLU, url->get());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, nullptr);
    if (carries_body) {
      const std::string& data = body ? *body : std::string();
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(body ? body->size() : 0));
      curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, data.c_str());
    } else {
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
    if (method != "GET" && method != "POST")
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "GET" && carries_body)
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");

    exchange.headers.clear();
    exchange.body.clear();
    exchange.status = 0;
    exchange.head_complete = false;
    detail[0] = '\0';
    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
      const char* context =
          exchange.head_complete ? "HTTP response read failed" : "HTTP request failed";
      return fail(format_error_chain(context, client_error(handle, code, detail, exchange)));
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
    if (!is_redirect(status) || location == nullptr)
      break;
    if (hop == kMaxRedirects)
      return fail(format_error_chain(
          "HTTP request failed",
          {curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS), {"more than 10 redirects"}}));
    auto next = parse_allowed_url(location, allow_list);
    if (!next)
      return fail(std::move(next.error()));
    if (url_part(url->get(), CURLUPART_SCHEME) == "https" &&
        url_part(next->get(), CURLUPART_SCHEME) != "https")
      return fail(format_error_chain(
          "HTTP request failed",
          {"redirect from https to http refused", {"the answer would travel unencrypted"}}));
    // 303, and 301/302 after a POST, continue as GET without the body.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
      body.reset();
      std::erase_if(headers, [](const auto& entry) {
        return entry.first == "content-type" || entry.first == "content-length" ||
               entry.first == "content-encoding" || entry.first == "transfer-encoding";
      });
    }
    // The caller's headers stay with the origin they were given for.
    if (origin_of(next->get()) != origin_of(url->get()))
      std::erase_if(headers, [](const auto& entry) { return !crosses_origins(entry.first); });
    *url = std::move(*next);
  }

  // 10. to 12. Status, headers, body.
  HttpResponse response;
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<std::uint16_t>(status);
  response.status_text = std::string(reason_phrase(status));
  for (auto& [name, value] : exchange.headers) {
    if (is_response_header_value(value))
      response.headers[name] = std::move(value);
  }
  response.body = utf8_lossy(exchange.body);
  return response;
}

}  // namespace lumo::http

lumo::Result<lumo::http::HttpRequest> lumo::record::Traits<lumo::http::HttpRequest>::read(
    const Json& value) {
  RecordReader reader(value, "HttpRequest", {"url", "method", "headers", "body"});
  lumo::http::HttpRequest request{
      reader.field<std::string>("url"),
      reader.field<std::string>("method"),
      reader.field<std::optional<std::map<std::string, std::string>>>("headers"),
      reader.field<std::optional<std::string>>("body"),
  };
  if (auto done = reader.finish(); !done)
    return fail(std::move(done.error()));
  return request;
}
