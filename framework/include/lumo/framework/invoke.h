// One command call from a page, and the object that answers it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lumo/framework/app_handle.h"

namespace lumo::framework {

struct InvokeRequest {
  // The full name for application commands; for a plugin, the part after "plugin:<name>|".
  std::string command;
  // The JSON arguments (an object, or null when the call sent raw bytes or its payload is kept
  // as text).
  Json payload;
  // For a command named by `App::text_payload_commands`: the payload's JSON text as the page
  // wrote it (already checked to be valid JSON within the message's bounds), absent when the
  // call sent none.
  std::optional<std::string> payload_text;
  // The call sent raw bytes (Uint8Array or ArrayBuffer) instead of JSON.
  bool is_bytes = false;
  std::vector<std::uint8_t> bytes;
  // Payload keys under which the page's JSON repeated a field name (the key itself, or a name
  // inside its value): key -> that name. Reading such an argument fails with
  // "duplicate field `name`"; keys no argument reads stay ignored.
  std::map<std::string, std::string, std::less<>> repeated_fields;
  // Who sent it, taken from the web view the message arrived on.
  Caller caller;
  AppHandle app;
};

// Delivers one answer to the calling page. Copyable and usable from any thread; the first
// resolve or reject wins, later ones are ignored. The answer reaches the page on the main
// thread. A call whose resolvers are all dropped unanswered is rejected with a text.
class Resolver {
 public:
  // `deliver(ok, value)` runs once, on the main thread.
  using Deliver = std::function<void(bool ok, Json value)>;
  Resolver(std::string command, Deliver deliver);

  void resolve(Json value) const;
  void reject(Json error) const;
  [[nodiscard]] bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace lumo::framework
