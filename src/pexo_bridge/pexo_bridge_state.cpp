#include "pexo_bridge/pexo_bridge_state.h"

#include <utility>

namespace lumo::pexo_bridge {
namespace {

constexpr std::string_view kSourceNotAllowed = "PEXO bridge request source is not allowed";
constexpr std::string_view kInvalidRequest = "Invalid PEXO bridge request";
constexpr std::string_view kLockPoisoned = "PEXO bridge state lock poisoned";
constexpr std::string_view kNoLongerPending = "PEXO bridge request is no longer pending";
constexpr std::string_view kResponseSourceNotAllowed = "PEXO bridge response source is not allowed";
constexpr std::string_view kDeliveryFailed = "Failed to deliver PEXO bridge request: ";

bool valid(const PexoBridgeRequest& request) {
  return request.marker && request.type == "request" && !is_blank(request.callback_id) &&
         !is_blank(request.method);
}

}  // namespace

Result<std::string> PexoBridgeState::register_request(const RequestSource& source,
                                                      const PexoBridgeRequest& request,
                                                      Answer answer) {
  if (!source.label.starts_with(kChildLabelPrefix) || !source.top_document_on_first_origin)
    return fail(std::string(kSourceNotAllowed));
  if (!valid(request))
    return fail(std::string(kInvalidRequest));
  const std::uint64_t sequence = m_sequence.fetch_add(1);
  std::string key = source.label + ":" + request.callback_id + ":" + std::to_string(sequence);
  auto lock = m_mutex.lock();
  if (!lock)
    return fail(std::string(kLockPoisoned));
  // Keys never repeat: the sequence is part of each.
  m_pending.insert_or_assign(key, std::move(answer));
  return key;
}

void PexoBridgeState::request(const RequestSource& source, PexoBridgeRequest request,
                              const Emit& emit, const Timer& timer, Answer answer) {
  auto key = register_request(source, request, answer);
  if (!key) {
    answer(fail(std::move(key.error())));
    return;
  }
  // The envelope takes the request's values over; the deadline needs only the method.
  std::string method = request.method;
  if (auto emitted = emit(envelope(source.label, *key, std::move(request))); !emitted) {
    // Whoever takes the entry answers it; a respond cannot have raced here without a delivered
    // event, but the table decides all the same.
    if (auto taken = take(*key); taken && *taken)
      (*taken)(fail(std::string(kDeliveryFailed) + emitted.error()));
    return;
  }
  timer(kResponseTimeoutMs, [this, key = std::move(*key), method = std::move(method)] {
    if (auto taken = take(key); taken && *taken)
      (*taken)(timeout_response(method));
  });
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

Result<PexoBridgeState::Answer> PexoBridgeState::take(const std::string& request_key) {
  auto lock = m_mutex.lock();
  if (!lock)
    return fail(std::string(kLockPoisoned));
  const auto found = m_pending.find(request_key);
  if (found == m_pending.end())
    return Answer{};
  Answer answer = std::move(found->second);
  m_pending.erase(found);
  return answer;
}

}  // namespace lumo::pexo_bridge
