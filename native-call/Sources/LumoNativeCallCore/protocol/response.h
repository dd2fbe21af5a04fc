// NativeCallCoreResponse and the fixed texts of the C interface.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumo::call_core::protocol {

inline constexpr std::string_view kCommandJsonRequired =
    R"({"id":"unknown","ok":false,"error":"command json is required"})";
inline constexpr std::string_view kInvalidCommandJson =
    R"({"id":"unknown","ok":false,"error":"invalid command json"})";
inline constexpr std::string_view kEncodeFailed =
    R"({"id":"unknown","ok":false,"error":"failed to encode native call response"})";
inline constexpr std::string_view kMainThreadCallNotSupported = "MainThreadCallNotSupported";

// A method's outcome: its result record (keys in the record's declared order), or the failure
// text.
using MethodOutcome = std::expected<nlohmann::ordered_json, std::string>;

// Compact JSON of {"id", "ok", "result"} or {"id", "ok", "error"}; the fixed encode-failure
// text when the record cannot be encoded as valid UTF-8.
[[nodiscard]] std::string encode_response(const std::string& id, const MethodOutcome& outcome);

// NativeCallCoreEmptyResult: the result of every method without data.
[[nodiscard]] inline nlohmann::ordered_json empty_result() {
  return nlohmann::ordered_json::object();
}

}  // namespace lumo::call_core::protocol
