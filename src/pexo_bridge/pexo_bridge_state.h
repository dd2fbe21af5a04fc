// The bridge's pending table: requests of mini-app web views filed under a request key until the
// main window answers them, the deadline passes or their event cannot be delivered. No thread
// waits for an answer: each entry holds what answers the page, and whichever of the answer, the
// timer and a failed emit removes the entry answers it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "lumo/poisonable_mutex.h"
#include "lumo/result.h"
#include "pexo_bridge/pexo_bridge_request.h"

namespace lumo::pexo_bridge {

inline constexpr std::string_view kChildLabelPrefix = "pexo-child-";
inline constexpr std::string_view kHostLabel = "main";
inline constexpr std::uint64_t kResponseTimeoutMs = 14000;

// The web view a request came from, as the framework saw it.
struct RequestSource {
  std::string label;
  // The message came from the view's top-level document, which still has the origin of the
  // first document the view committed.
  bool top_document_on_first_origin = false;
};

class PexoBridgeState {
 public:
  // Settles the page's call once: the answered value, or an error text.
  using Answer = std::function<void(Result<Json>)>;
  // Delivers the envelope to the main window.
  using Emit = std::function<Result<void>(const Json& envelope)>;
  // Runs the task once the delay has passed, on any thread.
  using Timer = std::function<void(std::uint64_t delay_ms, std::function<void()> task)>;

  PexoBridgeState() = default;
  PexoBridgeState(const PexoBridgeState&) = delete;
  PexoBridgeState& operator=(const PexoBridgeState&) = delete;

  // Checks the source and the record, files the request under a new key and returns the key.
  Result<std::string> register_request(const RequestSource& source,
                                       const PexoBridgeRequest& request, Answer answer);

  // One request: register, emit its envelope, then start its deadline. A failure before the
  // emit, or of the emit, goes to `answer` at once.
  void request(const RequestSource& source, PexoBridgeRequest request, const Emit& emit,
               const Timer& timer, Answer answer);

  // The main window's answer for `request_key`.
  Result<void> respond(std::string_view caller_label, const std::string& request_key,
                       Json response);

  [[nodiscard]] std::size_t pending_count();

 private:
  // Removes the entry and hands back its answer; empty when it was no longer there.
  Result<Answer> take(const std::string& request_key);

  PoisonableMutex m_mutex;
  std::map<std::string, Answer, std::less<>> m_pending;  // guarded by m_mutex
  std::atomic<std::uint64_t> m_sequence{0};
};

}  // namespace lumo::pexo_bridge
