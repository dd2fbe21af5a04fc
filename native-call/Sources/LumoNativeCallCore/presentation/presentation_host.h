// NativeCallCorePresentationHost: the table of presentable video tracks, the presentation
// stage (the current screen share over the page's screen-share area) and the camera stages
// (one per host window, a tile per participant over the page's camera tiles). Main thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "media/track.h"
#include "presentation/view_layer.h"
#include "protocol/command.h"
#include "protocol/records.h"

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

// The tiles of one host window.
struct NativeCallCoreCameraStage {
  std::shared_ptr<ContentView> contentView;
  // The last frame list, converted into the content view's space.
  std::map<std::string, protocol::NativeCallCoreCameraStageFrame> frames;
  // A tile's container draws its video view inside it.
  std::map<std::string, std::shared_ptr<VideoView>> containers;
  std::map<std::string, std::shared_ptr<VideoView>> videoViews;
  std::map<std::string, NativeCallCoreCameraOverlayViews> overlayViews;

  void clear();
};

class NativeCallCorePresentationHost
    : public std::enable_shared_from_this<NativeCallCorePresentationHost> {
 public:
  using Status = std::expected<void, std::string>;

  explicit NativeCallCorePresentationHost(std::shared_ptr<ViewLayer> view_layer = nullptr);

  // "setPresentationStageFrame" and "setCameraStageFrames".
  Status setStageFrame(const protocol::Params& params);
  Status setCameraStageFrames(const protocol::Params& params);

  // Adds the entry or replaces the one with the same sid; either way it becomes the newest.
  void upsertTrack(NativeCallCorePresentationTrackEntry entry);
  void removeTrack(const std::string& sid);
  // Every entry of that participant (by participant key), of `source` only when one is given.
  void removeTracks(const std::string& identity, const std::optional<std::string>& source);
  // A participant's tiles in every window and its camera entries; with no camera or screen
  // share left, every stage goes.
  void removeCameraPresentation(const std::string& identity);
  void removeCameraStageContainers(const std::string& identity);
  void clear();
  void clearStage();
  void refreshVisibleTrack();
  void refreshCameraTracksInAllStages();
  void refreshCameraTracks(NativeCallCoreCameraStage& stage);

  // State, for diagnostics and tests.
  [[nodiscard]] const std::map<std::string, NativeCallCorePresentationTrackEntry>& tracks() const {
    return m_tracks;
  }
  [[nodiscard]] std::optional<std::uint64_t> arrival_order(const std::string& sid) const;
  [[nodiscard]] const std::optional<std::string>& active_track_sid() const {
    return m_active_track_sid;
  }
  [[nodiscard]] const std::optional<Rect>& stage_frame() const { return m_stage_frame; }
  [[nodiscard]] bool is_stage_visible() const { return m_is_stage_visible; }
  [[nodiscard]] const std::shared_ptr<VideoView>& container_view() const {
    return m_container_view;
  }
  [[nodiscard]] const std::shared_ptr<ContentView>& content_view() const { return m_content_view; }
  [[nodiscard]] const std::map<std::uint64_t, NativeCallCoreCameraStage>& camera_stages() const {
    return m_camera_stages;
  }

 private:
  // Drops an entry and its stamp, without a refresh.
  void forget(const std::string& sid);
  void watch_window(std::uint64_t address, HostWindow& window);
  void window_destroyed(std::uint64_t address);
  void remove_tile(NativeCallCoreCameraStage& stage, const std::string& identity);

  const std::shared_ptr<ViewLayer> m_view_layer;
  // The presentation stage: the container draws its video view inside it.
  std::shared_ptr<VideoView> m_container_view;
  std::shared_ptr<VideoView> m_video_view;
  std::uint64_t m_container_window = 0;  // the window whose content view holds the container
  std::optional<Rect> m_stage_frame;
  std::shared_ptr<ContentView> m_content_view;
  bool m_is_stage_visible = false;
  std::map<std::string, NativeCallCorePresentationTrackEntry> m_tracks;
  std::map<std::string, std::uint64_t> m_track_arrival_order;
  std::uint64_t m_next_track_arrival_order = 0;
  std::optional<std::string> m_active_track_sid;
  std::map<std::uint64_t, NativeCallCoreCameraStage> m_camera_stages;
  // Windows whose destruction we hear about.
  std::set<std::uint64_t> m_watched_windows;
};

}  // namespace lumo::call_core::presentation
