// The bridge's pending table: requests of mini-app web views filed under a request key until the
// main window answers them, the deadline passes or their event cannot be delivered. No thread
// waits for an answer: each entry holds what answers the page, and whichever of the answer, the
// timer and a failed emit removes the entry answers it.
//
// Entries are kept in the order of their sequence number, which is the order of their emits and so
// of their deadlines: one timer, set for the oldest deadline, serves them all. An entry answered in
// time leaves nothing behind, and no request sets a timer of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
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
// One mini-app web view has at most this many requests waiting for main; a further one is
// answered at once with `too_many_pending_response`.
inline constexpr std::size_t kMaxPendingPerSource = 64;
// The longest method name and callback id (bytes) a request may carry; longer ones are invalid.
inline constexpr std::size_t kMaxMethodBytes = 256;
inline constexpr std::size_t kMaxCallbackIdBytes = 256;
// The refusal of a request from anywhere but the top document of a mini-app child web view.
inline constexpr std::string_view kSourceNotAllowed = "PEXO bridge request source is not allowed";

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
  // Runs the task once the delay has passed, on any thread. It is kept for the later deadlines of
  // the requests pending then, so it must not refer to anything of the call it came with.
  using Timer = std::function<void(std::uint64_t delay_ms, std::function<void()> task)>;
  // Microseconds on a clock that never goes back.
  using Clock = std::function<std::uint64_t()>;

  // The steady clock unless told otherwise.
  explicit PexoBridgeState(Clock clock = {});
  PexoBridgeState(const PexoBridgeState&) = delete;
  PexoBridgeState& operator=(const PexoBridgeState&) = delete;

  // What a request that was not filed is answered: an error text, or a result record the page
  // receives as its request's result.
  struct Refusal {
    Result<Json> answer;
  };

  // Checks the source and the record, files the request under a new key and returns the key.
  // `answer` is moved into the table only then; a refused request keeps it.
  Result<std::string, Refusal> register_request(const RequestSource& source,
                                                const PexoBridgeRequest& request, Answer&& answer);

  // One request: register, emit its envelope, then start its deadline (the timer is set when none
  // is). A failure before the emit, or of the emit, goes to `answer` at once.
  void request(const RequestSource& source, PexoBridgeRequest request, const Emit& emit,
               const Timer& timer, Answer answer);

  // The main window's answer for `request_key`.
  Result<void> respond(std::string_view caller_label, const std::string& request_key,
                       Json response);

  [[nodiscard]] std::size_t pending_count();

 private:
  static constexpr std::uint64_t kNoDeadline = std::numeric_limits<std::uint64_t>::max();

  struct Entry {
    std::string key;
    std::string source;
    std::string method;
    std::uint64_t deadline_us = kNoDeadline;  // set once the envelope went out
    Answer answer;
  };

  // Takes the entry out of the table and out of its source's count (m_mutex held).
  Entry remove_locked(std::map<std::uint64_t, Entry>::iterator at);
  // Removes the entry and hands back its answer; empty when it was no longer there.
  Result<Answer> take(std::string_view request_key);
  // Starts the deadline of the request numbered `sequence`; true when no timer is set yet.
  bool start_deadline(std::uint64_t sequence);
  // Answers the requests whose deadline has passed and sets the timer for the next one.
  void expire_due(const Timer& timer);
  void set_timer(const Timer& timer, std::uint64_t delay_ms);

  Clock m_clock;
  PoisonableMutex m_mutex;
  std::map<std::uint64_t, Entry> m_pending;  // by sequence number; guarded by m_mutex
  std::map<std::string, std::size_t, std::less<>> m_pending_by_source;  // guarded by m_mutex
  bool m_timer_set = false;                                             // guarded by m_mutex
  std::atomic<std::uint64_t> m_sequence{0};
};

}  // namespace lumo::pexo_bridge
