// The records of the mini-app bridge: the request a mini-app page sends, the envelope the main
// window receives, and the answer a request gets when nobody answers it in time.
#pragma once

#include <string>
#include <string_view>
#include "lumo/json.h"

#include "lumo/record/reader.h"
#include "lumo/result.h"

namespace lumo::pexo_bridge {

using Json = lumo::Json;

// The argument "payload" of "plugin:pexo-bridge|request", as an object or as an array of its
// values in this order ("params" may then be left off).
struct PexoBridgeRequest {
  bool marker = false;      // "__lumoPexoBridge"
  std::string type;         // "type"
  std::string callback_id;  // "callbackId"
  std::string method;       // "method"
  Json params;              // "params"; null when absent
};

// The request written out again: exactly its five keys, in declaration order. Taken by value,
// so a request handed over is moved into the result rather than copied.
[[nodiscard]] Json to_json(PexoBridgeRequest request);

// The payload of the event "pexo-bridge-request": "sourceLabel", "requestKey", "payload".
[[nodiscard]] Json envelope(std::string_view source_label, std::string_view request_key,
                            PexoBridgeRequest request);

// {"code":"Pexo.RequestTimeout","msg":"PEXO bridge request timed out: <method>"}.
[[nodiscard]] Json timeout_response(std::string_view method);

// {"code":"Pexo.RequestFailed","msg":"Too many pending PEXO bridge requests: <method>"}.
[[nodiscard]] Json too_many_pending_response(std::string_view method);

// Empty once Unicode white space is removed from both ends.
[[nodiscard]] bool is_blank(std::string_view text);

}  // namespace lumo::pexo_bridge

namespace lumo::record {

template <>
struct Traits<pexo_bridge::PexoBridgeRequest> {
  static std::string expected() { return "struct PexoBridgeRequest"; }
  static Result<pexo_bridge::PexoBridgeRequest> read(const Json& value);
};

}  // namespace lumo::record
