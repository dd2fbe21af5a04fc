/*
 * Turns the payload a page sends into a PexoBridgeRequest and writes that record out again as the
 * payload of the event. The reader checks only the shape and the types; whether the marker, the
 * type and the lengths are acceptable is decided by valid() in pexo_bridge_state.cpp. The two
 * refusal answers are ordinary JSON results with a code and a message, not errors.
 */
#include "pexo_bridge/pexo_bridge_request.h"

#include "lumo/text.h"

namespace lumo::pexo_bridge {

Json to_json(PexoBridgeRequest request) {
  Json out = Json::object();
  out["__lumoPexoBridge"] = request.marker;
  out["type"] = std::move(request.type);
  out["callbackId"] = std::move(request.callback_id);
  out["method"] = std::move(request.method);
  // An object keeps its keys in the order the page sent them.
  out["params"] = std::move(request.params);
  return out;
}

Json envelope(std::string_view source_label, std::string_view request_key,
              PexoBridgeRequest request) {
  Json out = Json::object();
  out["sourceLabel"] = source_label;
  out["requestKey"] = request_key;
  out["payload"] = to_json(std::move(request));
  return out;
}

Json timeout_response(std::string_view method) {
  return Json{{"code", "Pexo.RequestTimeout"},
              {"msg", "PEXO bridge request timed out: " + std::string(method)}};
}

Json too_many_pending_response(std::string_view method) {
  return Json{{"code", "Pexo.RequestFailed"},
              {"msg", "Too many pending PEXO bridge requests: " + std::string(method)}};
}

bool is_blank(std::string_view text) {
  return text::trim_unicode(text).empty();
}

}  // namespace lumo::pexo_bridge

namespace lumo::record {

Result<pexo_bridge::PexoBridgeRequest> Traits<pexo_bridge::PexoBridgeRequest>::read(
    const Json& value) {
  // The array form may leave "params" off.
  constexpr std::size_t kFields = 5;
  // The four values are copied and padded with null, then read again. The second pass sees five
  // values and skips this branch, so it recurses once: [true,"request","cb1","ping"] is read as
  // [true,"request","cb1","ping",null].
  if (value.is_array() && value.size() == kFields - 1) {
    Json whole = value;
    whole.push_back(nullptr);
    return read(whole);
  }
  RecordReader reader(value, "PexoBridgeRequest",
                      {"__lumoPexoBridge", "type", "callbackId", "method", "params"});
  pexo_bridge::PexoBridgeRequest request;
  request.marker = reader.field<bool>("__lumoPexoBridge");
  request.type = reader.field<std::string>("type");
  request.callback_id = reader.field<std::string>("callbackId");
  request.method = reader.field<std::string>("method");
  request.params = reader.field_or<Json>("params", Json());
  // The reads above return plain values, so a failed one is reported here; the request must not be
  // used before this check.
  if (auto done = reader.finish(); !done)
    return fail(std::move(done.error()));
  return request;
}

}  // namespace lumo::record
