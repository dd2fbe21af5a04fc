#include "pexo_bridge/pexo_bridge_state.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace lumo::pexo_bridge {
namespace {

constexpr std::string_view kInvalidRequest = "Invalid PEXO bridge request";
constexpr std::string_view kLockPoisoned = "PEXO bridge state lock poisoned";
constexpr std::string_view kNoLongerPending = "PEXO bridge request is no longer pending";
constexpr std::string_view kResponseSourceNotAllowed = "PEXO bridge response source is not allowed";
constexpr std::string_view kDeliveryFailed = "Failed to deliver PEXO bridge request: ";

bool valid(const PexoBridgeRequest& request) {
  return request.marker && request.type == "request" &&
         request.callback_id.size() <= kMaxCallbackIdBytes &&
         request.method.size() <= kMaxMethodBytes && !is_blank(request.callback_id) &&
         !is_blank(request.method);
}

std::uint64_t steady_us() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The sequence number a key ends with; none when it does not end with one.
std::optional<std::uint64_t> sequence_of(std::string_view key) {
  const auto colon = key.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == key.size())
    return std::nullopt;
  const char* first = key.data() + colon + 1;
  const char* last = key.data() + key.size();
  std::uint64_t sequence = 0;
  const auto [end, error] = std::from_chars(first, last, sequence);
  if (error != std::errc() || end != last)
    return std::nullopt;
  return sequence;
}

}  // namespace

PexoBridgeState::PexoBridgeState(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(steady_us)) {}

Result<std::string, PexoBridgeState::Refusal> PexoBridgeState::register_request(
    const RequestSource& source, const PexoBridgeRequest& request, Answer&& answer) {
  const auto refuse = [](std::string_view text) { return fail(Refusal{fail(std::string(text))}); };
  if (!source.label.starts_with(kChildLabelPrefix) || !source.top_document_on_first_origin)
    return refuse(kSourceNotAllowed);
  if (!valid(request))
    return refuse(kInvalidRequest);
  auto lock = m_mutex.lock();
  if (!lock)
    return refuse(kLockPoisoned);
  std::size_t& pending = m_pending_by_source[source.label];
  if (pending >= kMaxPendingPerSource)
    return fail(Refusal{too_many_pending_response(request.method)});
  ++pending;
  const std::uint64_t sequence = m_sequence.fetch_add(1);
  std::string key = source.label + ":" + request.callback_id + ":" + std::to_string(sequence);
  // Keys never repeat: the sequence is part of each.
  m_pending.insert_or_assign(sequence, Entry{.key = key,
                                             .source = source.label,
                                             .method = request.method,
                                             .answer = std::move(answer)});
  return key;
}

PexoBridgeState::Entry PexoBridgeState::remove_locked(std::map<std::uint64_t, Entry>::iterator at) {
  Entry entry = std::move(at->second);
  m_pending.erase(at);
  if (const auto count = m_pending_by_source.find(entry.source);
      count != m_pending_by_source.end() && --count->second == 0)
    m_pending_by_source.erase(count);
  return entry;
}

void PexoBridgeState::request(const RequestSource& source, PexoBridgeRequest request,
                              const Emit& emit, const Timer& timer, Answer answer) {
  auto key = register_request(source, request, std::move(answer));
  if (!key) {
    answer(std::move(key.error().answer));
    return;
  }
  // The envelope takes the request's values over.
  if (auto emitted = emit(envelope(source.label, *key, std::move(request))); !emitted) {
    // Whoever takes the entry answers it; a respond cannot have raced here without a delivered
    // event, but the table decides all the same.
    if (auto taken = take(*key); taken && *taken)
      (*taken)(fail(std::string(kDeliveryFailed) + emitted.error()));
    return;
  }
  if (const auto sequence = sequence_of(*key); sequence && start_deadline(*sequence))
    set_timer(timer, kResponseTimeoutMs);
}

bool PexoBridgeState::start_deadline(std::uint64_t sequence) {
  auto lock = m_mutex.lock();
  if (!lock)
    return false;
  const auto found = m_pending.find(sequence);
  // Answered already (the table decides): nothing to wait for.
  if (found == m_pending.end())
    return false;
  found->second.deadline_us = m_clock() + kResponseTimeoutMs * 1000;
  return !std::exchange(m_timer_set, true);
}

void PexoBridgeState::set_timer(const Timer& timer, std::uint64_t delay_ms) {
  timer(delay_ms, [this, timer] { expire_due(timer); });
}

void PexoBridgeState::expire_due(const Timer& timer) {
  std::vector<Entry> expired;
  std::optional<std::uint64_t> next_delay_ms;
  {
    auto lock = m_mutex.lock();
    if (!lock)
      return;
    const std::uint64_t now = m_clock();
    for (auto at = m_pending.begin(); at != m_pending.end();) {
      const std::uint64_t deadline = at->second.deadline_us;
      // Still on its way to main: its own request sets the timer if none is set by then.
      if (deadline == kNoDeadline) {
        ++at;
        continue;
      }
      if (deadline > now) {
        // Rounded up: the timer never fires before the deadline.
        next_delay_ms = (deadline - now + 999) / 1000;
        break;
      }
      const auto next = std::next(at);
      expired.push_back(remove_locked(at));
      at = next;
    }
    m_timer_set = next_delay_ms.has_value();
  }
  // Outside the lock: the answers go to the pages through the framework.
  for (auto& entry : expired) {
    if (entry.answer)
      entry.answer(timeout_response(entry.method));
  }
  if (next_delay_ms)
    set_timer(timer, *next_delay_ms);
}

Result<void> PexoBridgeState::respond(std::string_view caller_label, const std::string& request_key,
                                      Json response) {
  if (caller_label != kHostLabel)
    return fail(std::string(kResponseSourceNotAllowed));
  auto taken = take(request_key);
  if (!taken)
    return fail(std::move(taken.error()));
  if (!*taken)
    return fail(std::string(kNoLongerPending));
  // Outside the lock: the answer goes to the page through the framework.
  (*taken)(std::move(response));
  return {};
}

std::size_t PexoBridgeState::pending_count() {
  auto lock = m_mutex.lock();
  return lock ? m_pending.size() : 0;
}

Result<PexoBridgeState::Answer> PexoBridgeState::take(std::string_view request_key) {
  const auto sequence = sequence_of(request_key);
  auto lock = m_mutex.lock();
  if (!lock)
    return fail(std::string(kLockPoisoned));
  if (!sequence)
    return Answer{};
  // The number finds the entry; the whole key must match it.
  const auto found = m_pending.find(*sequence);
  if (found == m_pending.end() || found->second.key != request_key)
    return Answer{};
  return std::move(remove_locked(found).answer);
}

}  // namespace lumo::pexo_bridge
