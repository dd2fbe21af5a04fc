/*
 * Runs one relay request from checks to answer. execute_http_request tests the method, address and
 * headers, gives a Transfer the relay's policy, and collects the header lines and body in an
 * Exchange through two sinks. The report is then read in a fixed order, from refusals over the
 * size limit to libcurl errors, and only a finished exchange becomes an HttpResponse. Failures of
 * the client itself are worded by format_error_chain.
 */
#include "http/http_request.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "http/http_curl.h"
#include "http/http_status.h"
#include "http/http_transfer.h"
#include "http/http_url.h"
#include "lumo/shutdown.h"
#include "lumo/text.h"

namespace lumo::http {
namespace {

constexpr auto kTimeout = std::chrono::seconds(60);
constexpr int kMaxRedirects = 10;

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9')
    return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
    return true;
  // strchr also finds the terminating zero of its string, so a zero byte has to be excluded by
  // hand.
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

struct Exchange {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool too_large = false;

  // Keeps the body while it stays within the bound; past it the transfer stops.
  bool take(std::string_view bytes) {
    // body never grows past the limit, so the subtraction cannot wrap. A false return makes the
    // transfer end with a write error, which too_large later tells apart from a real one.
    if (bytes.size() > kMaxRelayBodyBytes - body.size()) {
      too_large = true;
      return false;
    }
    body.append(bytes);
    return true;
  }
};

// Takes the line end off as well, because libcurl passes header lines with their CR LF.
std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

void on_header_line(Exchange& exchange, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    // A new response head (an interim 1xx answer or a redirect comes before the final one).
    exchange.headers.clear();
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return;
  const std::string_view name = line.substr(0, colon);
  if (!is_token(name))
    return;
  exchange.headers.emplace_back(text::ascii_lower(name),
                                std::string(trim_ows(line.substr(colon + 1))));
}

ClientError client_error(const TransferReport& report) {
  // Shutdown and timeout end the transfer with the same code, since on_progress can only abort;
  // the flags tell them apart. A timeout is reported under libcurl's own timeout message, as if
  // libcurl had noticed it.
  if (report.code == CURLE_ABORTED_BY_CALLBACK && report.shutting_down)
    return ClientError{curl_easy_strerror(report.code), {"the application is shutting down"}};
  if (report.code == CURLE_ABORTED_BY_CALLBACK && report.timed_out) {
    return ClientError{curl_easy_strerror(CURLE_OPERATION_TIMEDOUT),
                       {report.head_complete ? "the response body took longer than 60 seconds"
                                             : "no response within 60 seconds"}};
  }
  // The number in this text, like the 60 seconds above, is written out by hand and has to follow
  // kMaxRedirects and kTimeout.
  if (report.code == CURLE_TOO_MANY_REDIRECTS)
    return ClientError{curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS), {"more than 10 redirects"}};
  ClientError error{curl_easy_strerror(report.code), {}};
  if (!report.detail.empty() && error.message != report.detail)
    error.causes.push_back(report.detail);
  if (report.os_errno != 0)
    error.causes.emplace_back(std::strerror(static_cast<int>(report.os_errno)));
  return error;
}

TransferPolicy relay_policy(const AllowList& allow_list) {
  TransferPolicy policy;
  policy.phase_timeout = kTimeout;
  policy.max_redirects = kMaxRedirects;
  policy.allow_list = allow_list;
  policy.refuse_https_downgrade = true;
  return policy;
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
    // CR and LF are refused because they would end the header line early; bytes from 0x80 up pass.
    if (byte != '\t' && (byte < 0x20 || byte == 0x7F))
      return false;
  }
  return true;
}

bool is_response_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Stricter than the request rule: bytes from 0x80 up fail as well, and the header is then left
    // out of the answer.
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
  // The comparison is exact, so "get" passes the token test above and is refused here.
  for (const auto method : kMethods)
    supported = supported || request.method == method;
  if (!supported)
    return fail("Unsupported HTTP method: " + request.method);

  // 2. to 5. URL, scheme, host, allow-list.
  auto url = parse_allowed_url(request.url, allow_list);
  // The parsed address is not used further; parsing it here reports a bad address before any
  // header error, and perform parses the text again.
  if (!url)
    return fail(std::move(url.error()));

  // 6. Headers: lower-case names, later entries replace earlier ones of the same name.
  TransferRequest transfer_request{request.url, request.method, {}, request.body};
  auto& headers = transfer_request.headers;
  if (request.headers) {
    for (const auto& [name, value] : *request.headers) {
      if (!is_token(name))
        return fail("Invalid HTTP header name " + name + ": invalid HTTP header name");
      if (!is_request_header_value(value))
        return fail("Invalid HTTP header value for " + name + ": failed to parse header value");
      const std::string lowered = text::ascii_lower(name);
      // The map is sorted by byte value, so "Accept" comes before "accept" and the lower-case
      // spelling wins.
      std::erase_if(headers, [&](const auto& entry) { return entry.first == lowered; });
      headers.emplace_back(lowered, value);
    }
  }

  // 7. to 9. Client, body and sending; the transfer follows redirects itself, so every hop
  // passes the allow-list.
  Transfer transfer(relay_policy(allow_list));
  if (!transfer.valid())
    return fail(
        format_error_chain("HTTP client build failed", {"failed to create a curl handle", {}}));
  Exchange exchange;
  const TransferSinks sinks{
      [&exchange](std::string_view line) { on_header_line(exchange, line); },
      [&exchange](std::string_view bytes, long) { return exchange.take(bytes); }};
  const TransferReport report = transfer.perform(std::move(transfer_request), sinks);
  // Refusals come first: when the next hop is refused, report.code still holds CURLE_OK from the
  // redirect answer.
  if (report.refused_url)
    return fail(*report.refused_url);
  if (report.refused_downgrade)
    return fail(format_error_chain(
        "HTTP request failed",
        {"redirect from https to http refused", {"the answer would travel unencrypted"}}));
  // Tested before the code, which only says that writing failed.
  if (exchange.too_large)
    return fail(format_error_chain(
        "HTTP response read failed",
        {"the answer is larger than 32 MiB", {"the relay carries no larger answers"}}));
  // perform sets this code without a detail when it cannot build a header or resolve list.
  if (report.code == CURLE_OUT_OF_MEMORY && report.detail.empty())
    return fail(format_error_chain("HTTP client build failed", {"out of memory", {}}));
  if (report.code != CURLE_OK) {
    // With too many redirects the head is complete too, but it belongs to a redirect, so this
    // counts as a failed request.
    const char* context = report.head_complete && report.code != CURLE_TOO_MANY_REDIRECTS
                              ? "HTTP response read failed"
                              : "HTTP request failed";
    return fail(format_error_chain(context, client_error(report)));
  }

  // 10. to 12. Status, headers, body.
  HttpResponse response;
  response.status = static_cast<std::uint16_t>(report.status);
  response.status_text = std::string(reason_phrase(report.status));
  for (auto& [name, value] : exchange.headers) {
    // Of several headers with one name the last accepted value stays, since the map holds one
    // value per name.
    if (is_response_header_value(value))
      response.headers[name] = std::move(value);
  }
  response.body = text::utf8_lossy(exchange.body);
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
  // Braced initialisers are evaluated in order, so the fields are read from "url" to "body"; the
  // request counts only once finish() succeeds.
  if (auto done = reader.finish(); !done)
    return fail(std::move(done.error()));
  return request;
}
