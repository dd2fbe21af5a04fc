/*
 * Wraps a command id and a method's outcome into one JSON text, or returns kEncodeFailed, whose id
 * is "unknown", when encoding fails.
 */
#include "protocol/response.h"

#include "protocol/utf8.h"

namespace lumo::call_core::protocol {

std::string encode_response(const std::string& id, const MethodOutcome& outcome) {
  try {
    // Insertion order is kept, so id and ok precede result or error.
    nlohmann::ordered_json record;
    record["id"] = id;
    record["ok"] = outcome.has_value();
    if (outcome) {
      record["result"] = *outcome;
    } else {
      record["error"] = outcome.error();
    }
    std::string text = record.dump();  // strict: throws on invalid UTF-8
    if (!is_valid_utf8(text)) {
      return std::string(kEncodeFailed);
    }
    return text;
  } catch (const nlohmann::json::exception&) {
    return std::string(kEncodeFailed);
  }
}

}  // namespace lumo::call_core::protocol
