// NativeCallCorePresentationHost: the table of presentable video tracks. The native stages that
// draw these tracks over the web view build on this table. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/track.h"

namespace lumo::call_core::presentation {

struct NativeCallCorePresentationTrackEntry {
  std::string sid;
  std::string participantIdentity;
  std::optional<std::string> participantName;
  // "screen_share" or "camera".
  std::string source;
  std::shared_ptr<media::VideoTrack> track;
};

// The identity's participant key: the text after "_participant_<n>_" when it has that form,
// otherwise the whole identity.
[[nodiscard]] std::string participant_key(const std::string& identity);

class NativeCallCorePresentationHost {
 public:
  // Adds the entry or replaces the one with the same sid; either way it becomes the newest.
  void upsertTrack(NativeCallCorePresentationTrackEntry entry);
  void removeTrack(const std::string& sid);
  // Every entry of that participant (by participant key), of `source` only when one is given.
  void removeTracks(const std::string& identity, const std::optional<std::string>& source);
  // A participant's camera entries.
  void removeCameraPresentation(const std::string& identity);
  void clear();

  [[nodiscard]] const std::map<std::string, NativeCallCorePresentationTrackEntry>& tracks() const {
    return tracks_;
  }
  [[nodiscard]] std::optional<std::uint64_t> arrival_order(const std::string& sid) const;

 private:
  std::map<std::string, NativeCallCorePresentationTrackEntry> tracks_;
  std::map<std::string, std::uint64_t> trackArrivalOrder_;
  std::uint64_t nextTrackArrivalOrder_ = 0;
};

}  // namespace lumo::call_core::presentation
