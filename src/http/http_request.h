// The HTTP relay: one request from a page, sent from the native side, the whole answer back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "lumo/json.h"

#include "http/http_allow_list.h"
#include "lumo/record/reader.h"
#include "lumo/result.h"

namespace lumo::http {

// The largest answer body the relay hands to a page (32 MiB); a longer one fails.
inline constexpr std::size_t kMaxRelayBodyBytes = 32u * 1024 * 1024;

struct HttpRequest {
  std::string url;
  std::string method;
  std::optional<std::map<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::string status_text;
  std::map<std::string, std::string> headers;
  std::string body;
};

void to_json(lumo::Json& out, const HttpResponse& response);

// A failure of the HTTP client: its own message and the chain of causes, outermost first.
struct ClientError {
  std::string message;
  std::vector<std::string> causes;
};

// "{context}: {message}; caused by: {cause}..."
[[nodiscard]] std::string format_error_chain(std::string_view context, const ClientError& error);

// Sends the request and reads the whole answer, up to kMaxRelayBodyBytes: a longer body ends the
// transfer with "HTTP response read failed: the answer is larger than 32 MiB". Blocking; one
// client per call.
[[nodiscard]] Result<HttpResponse> execute_http_request(const HttpRequest& request,
                                                        const AllowList& allow_list);
[[nodiscard]] Result<HttpResponse> execute_http_request(const HttpRequest& request);

// Exposed for tests: header name and value rules of requests and responses.
[[nodiscard]] bool is_header_name(std::string_view name);
[[nodiscard]] bool is_request_header_value(std::string_view value);
[[nodiscard]] bool is_response_header_value(std::string_view value);

}  // namespace lumo::http

template <>
struct lumo::record::Traits<lumo::http::HttpRequest> {
  static std::string expected() { return "struct HttpRequest"; }
  static Result<lumo::http::HttpRequest> read(const Json& value);
};
