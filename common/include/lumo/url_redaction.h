// URLs made fit for a log line: no user information ("user:password@") and no values of query
// or fragment parameters that carry tokens or signatures (access_token, token, satoken, sign...).
#pragma once

#include <string>
#include <string_view>

namespace lumo::redaction {

inline constexpr std::string_view kRedacted = "[REDACTED]";

// True for a parameter name whose value is a credential: "sign", "tokenId", or any name ending
// in "token", "secret", "password" or "signature" ("access_token", "onceToken",
// "X-Amz-Security-Token", "appSecret", "userPassword"); letter case does not matter.
[[nodiscard]] bool is_secret_parameter(std::string_view name);

// `url` without user information, each secret parameter's value replaced by "[REDACTED]".
[[nodiscard]] std::string redact_url(std::string_view url);

// Every URL in `text` ("scheme://" up to white space, a quote, "<", ">", "`" or "\") as redact_url
// gives it; the rest unchanged.
[[nodiscard]] std::string redact_urls_in(std::string_view text);

}  // namespace lumo::redaction
