#include "presentation/presentation_host.h"

#include <string_view>

namespace lumo::call_core::presentation {

std::string participant_key(const std::string& identity) {
  constexpr std::string_view kMarker = "_participant_";
  const auto marker = identity.find(kMarker);
  if (marker == std::string::npos) {
    return identity;
  }
  const auto rest = std::string_view(identity).substr(marker + kMarker.size());
  const auto underscore = rest.find('_');
  if (underscore == std::string_view::npos || underscore + 1 >= rest.size()) {
    return identity;
  }
  return std::string(rest.substr(underscore + 1));
}

void NativeCallCorePresentationHost::upsertTrack(NativeCallCorePresentationTrackEntry entry) {
  ++nextTrackArrivalOrder_;
  trackArrivalOrder_[entry.sid] = nextTrackArrivalOrder_;
  auto sid = entry.sid;
  tracks_.insert_or_assign(std::move(sid), std::move(entry));
}

void NativeCallCorePresentationHost::removeTrack(const std::string& sid) {
  tracks_.erase(sid);
  trackArrivalOrder_.erase(sid);
}

void NativeCallCorePresentationHost::removeTracks(const std::string& identity,
                                                  const std::optional<std::string>& source) {
  const auto key = participant_key(identity);
  std::vector<std::string> sids;
  for (const auto& [sid, entry] : tracks_) {
    if (participant_key(entry.participantIdentity) == key && (!source || entry.source == *source)) {
      sids.push_back(sid);
    }
  }
  for (const auto& sid : sids) {
    removeTrack(sid);
  }
}

void NativeCallCorePresentationHost::removeCameraPresentation(const std::string& identity) {
  removeTracks(identity, std::string("camera"));
}

void NativeCallCorePresentationHost::clear() {
  tracks_.clear();
  trackArrivalOrder_.clear();
  nextTrackArrivalOrder_ = 0;
}

std::optional<std::uint64_t> NativeCallCorePresentationHost::arrival_order(
    const std::string& sid) const {
  const auto it = trackArrivalOrder_.find(sid);
  if (it == trackArrivalOrder_.end()) {
    return std::nullopt;
  }
  return it->second;
}

}  // namespace lumo::call_core::presentation
