/*
 * Keeps video tracks on screen in two places: one stage for a screen share, and a set of camera
 * tiles per window. Frame calls take page geometry from text parameters, convert it into the
 * window's content view space and store it, while track calls change the table of entries. Both
 * then run the refresh methods, which compare stored frames with the table and create, update,
 * hide or remove views to match. Either side may come first: a frame without a track waits in its
 * stage, a track without a frame waits in the table.
 */
#include "presentation/presentation_host.h"

#include <string_view>

#include "presentation/stage_geometry.h"
#include "protocol/params.h"

namespace lumo::call_core::presentation {
namespace {

constexpr std::string_view kScreenShare = "screen_share";
constexpr std::string_view kCamera = "camera";

// A key without text and a text that does not parse both come back empty, so callers treat them
// alike.
std::optional<double> number(const protocol::Params& params, const std::string& key) {
  const auto text = protocol::read_text(params, key);
  return text ? protocol::parse_number(*text) : std::nullopt;
}

std::optional<std::uint64_t> window_pointer(const protocol::Params& params) {
  const auto text = protocol::read_text(params, "nsWindowPtr");
  return text ? protocol::parse_window_pointer(*text) : std::nullopt;
}

}  // namespace

// Cuts at the first marker, then at the next underscore: "room_participant_3_alice" gives "alice".
// With nothing after that underscore, as in "room_participant_3_", the whole identity is the key,
// so a key is empty only for an empty identity.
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

// Leaves contentView set, so the callers in this class that discard a stage also erase it from
// m_camera_stages.
void NativeCallCoreCameraStage::clear() {
  for (const auto& [identity, container] : containers) {
    container->remove_from_superview();
  }
  containers.clear();
  videoViews.clear();
  overlayViews.clear();
  frames.clear();
}

NativeCallCorePresentationHost::NativeCallCorePresentationHost(
    std::shared_ptr<ViewLayer> view_layer)
    : m_view_layer(view_layer ? std::move(view_layer) : make_gtk_view_layer()) {}

NativeCallCorePresentationHost::Status NativeCallCorePresentationHost::setStageFrame(
    const protocol::Params& params) {
  const auto x = number(params, "x");
  const auto y = number(params, "y");
  const auto width = number(params, "width");
  const auto height = number(params, "height");
  const auto viewport_width = number(params, "viewportWidth");
  const auto viewport_height = number(params, "viewportHeight");
  const auto address = window_pointer(params);
  // One absent or unparsable value is enough to take the stage down, and the call still succeeds.
  // The errors below instead leave the current stage as it was.
  if (!x || !y || !width || !height || !viewport_width || !viewport_height || !address) {
    clearStage();
    return {};
  }
  // Zero parses as a number but names no window, so it is an error and not a request to clear.
  if (*address == 0) {
    return std::unexpected("nsWindowPtr is invalid");
  }
  const auto window = m_view_layer->window(*address);
  if (!window) {
    return std::unexpected("nsWindowPtr is invalid");
  }
  auto content = window->content_view();
  if (!content) {
    return std::unexpected("main window content view unavailable");
  }
  watch_window(*address, *window);
  m_content_view = std::move(content);
  m_stage_frame = page_rect_in_content(*x, *y, *width, *height, *viewport_width, *viewport_height,
                                       m_content_view->reference());
  // Set after the frame and content view are stored, because the refresh needs all three to place
  // a container.
  m_is_stage_visible = true;
  refreshVisibleTrack();
  return {};
}

NativeCallCorePresentationHost::Status NativeCallCorePresentationHost::setCameraStageFrames(
    const protocol::Params& params) {
  constexpr const char* kUnavailable = "native camera stage host is unavailable";
  const auto address = window_pointer(params);
  if (!address || *address == 0) {
    return std::unexpected(kUnavailable);
  }
  const auto window = m_view_layer->window(*address);
  if (!window) {
    return std::unexpected(kUnavailable);
  }
  const auto content = window->content_view();
  if (!content) {
    return std::unexpected("main window content view unavailable");
  }
  // Read before any stage is touched, so a malformed list changes nothing.
  auto frames = protocol::read_camera_stage_frames(params);
  if (!frames) {
    return std::unexpected(frames.error());
  }
  // An empty list clears the stage of the given window; if that window has none, the stages of all
  // windows go.
  if (frames->empty()) {
    if (const auto it = m_camera_stages.find(*address); it != m_camera_stages.end()) {
      it->second.clear();
      m_camera_stages.erase(it);
    } else {
      for (auto& [key, stage] : m_camera_stages) {
        stage.clear();
      }
      m_camera_stages.clear();
    }
    return {};
  }
  watch_window(*address, *window);
  auto [it, created] = m_camera_stages.try_emplace(*address);
  auto& stage = it->second;
  if (created) {
    stage.contentView = content;
  }
  // Frames are converted into the window's current content view.
  const auto reference = content->reference();
  std::map<std::string, protocol::NativeCallCoreCameraStageFrame> converted;
  for (auto frame : *frames) {
    const auto rect = page_rect_in_content(frame.x, frame.y, frame.width, frame.height,
                                           frame.viewportWidth, frame.viewportHeight, reference);
    frame.x = rect.x;
    frame.y = rect.y;
    frame.width = rect.width;
    frame.height = rect.height;
    // A participant listed twice: the later frame wins.
    converted.insert_or_assign(frame.participantIdentity, std::move(frame));
  }
  stage.frames = std::move(converted);
  refreshCameraTracks(stage);
  return {};
}

// Stamps start at 1 and grow with each call, so replacing an entry also moves it to the front:
// sids a, b, a leave a with stamp 3 and b with 2.
void NativeCallCorePresentationHost::upsertTrack(NativeCallCorePresentationTrackEntry entry) {
  ++m_next_track_arrival_order;
  m_track_arrival_order[entry.sid] = m_next_track_arrival_order;
  // Copied first, since the entry that owns the string is moved in the same call.
  auto sid = entry.sid;
  m_tracks.insert_or_assign(std::move(sid), std::move(entry));
  refreshVisibleTrack();
  refreshCameraTracksInAllStages();
}

void NativeCallCorePresentationHost::forget(const std::string& sid) {
  m_tracks.erase(sid);
  m_track_arrival_order.erase(sid);
  if (m_active_track_sid == sid) {
    m_active_track_sid.reset();
  }
}

void NativeCallCorePresentationHost::removeTrack(const std::string& sid) {
  forget(sid);
  refreshVisibleTrack();
  refreshCameraTracksInAllStages();
}

void NativeCallCorePresentationHost::removeTracks(const std::string& identity,
                                                  const std::optional<std::string>& source) {
  const auto key = participant_key(identity);
  // Sids are copied out because forget erases from the map being walked, which would invalidate
  // the iterator and the key it refers to. The refreshes then run once for the whole batch.
  std::vector<std::string> sids;
  for (const auto& [sid, entry] : m_tracks) {
    if (participant_key(entry.participantIdentity) == key && (!source || entry.source == *source)) {
      sids.push_back(sid);
    }
  }
  for (const auto& sid : sids) {
    forget(sid);
  }
  refreshVisibleTrack();
  refreshCameraTracksInAllStages();
}

void NativeCallCorePresentationHost::removeCameraPresentation(const std::string& identity) {
  // Must precede removeTracks. Frames are found here through their containers, and the refresh
  // inside removeTracks would already have removed those containers for want of a camera entry,
  // leaving the frames behind to bring the tiles back with the next track.
  removeCameraStageContainers(identity);
  removeTracks(identity, std::string(kCamera));
  // One remaining camera or screen share, from whichever participant, keeps the stages alive.
  for (const auto& [sid, entry] : m_tracks) {
    if (entry.source == kCamera || entry.source == kScreenShare) {
      refreshVisibleTrack();
      return;
    }
  }
  for (auto& [key, stage] : m_camera_stages) {
    stage.clear();
  }
  m_camera_stages.clear();
  clearStage();
}

void NativeCallCorePresentationHost::removeCameraStageContainers(const std::string& identity) {
  const auto key = participant_key(identity);
  for (auto& [address, stage] : m_camera_stages) {
    std::vector<std::string> matching;
    for (const auto& [tileIdentity, container] : stage.containers) {
      if (participant_key(tileIdentity) == key) {
        matching.push_back(tileIdentity);
      }
    }
    for (const auto& tile_identity : matching) {
      remove_tile(stage, tile_identity);
      // Without this the next refresh would rebuild the tile while the participant still has a
      // camera entry.
      stage.frames.erase(tile_identity);
    }
  }
}

// Tolerates an identity with no tile, which the refresh relies on when a frame has no matching
// track. The frame itself stays; dropping it is up to the caller.
void NativeCallCorePresentationHost::remove_tile(NativeCallCoreCameraStage& stage,
                                                 const std::string& identity) {
  if (const auto it = stage.containers.find(identity); it != stage.containers.end()) {
    it->second->remove_from_superview();
    stage.containers.erase(it);
  }
  if (const auto it = stage.videoViews.find(identity); it != stage.videoViews.end()) {
    // Detaches the track explicitly, as the view may be held elsewhere after the maps let go of
    // it.
    it->second->set_track(nullptr);
    stage.videoViews.erase(it);
  }
  stage.overlayViews.erase(identity);
}

void NativeCallCorePresentationHost::clear() {
  m_tracks.clear();
  m_track_arrival_order.clear();
  // Numbering can restart because the old stamps were dropped with their entries.
  m_next_track_arrival_order = 0;
  m_active_track_sid.reset();
  // Has to run before clearStage, which resets the view pointer without detaching the track.
  if (m_video_view) {
    m_video_view->set_track(nullptr);
  }
  for (auto& [key, stage] : m_camera_stages) {
    stage.clear();
  }
  m_camera_stages.clear();
  m_content_view.reset();
  clearStage();
}

// Tracks and m_content_view survive, so a later setStageFrame can build a new container and show a
// share that is still in the table.
void NativeCallCorePresentationHost::clearStage() {
  m_is_stage_visible = false;
  m_stage_frame.reset();
  if (m_container_view) {
    m_container_view->remove_from_superview();
  }
  m_container_view.reset();
  m_video_view.reset();
}

// Shows the screen share with the highest arrival stamp: with stamps 4, 7 and 5 the second wins.
// Hiding keeps the container for reuse, whereas clearStage discards it.
void NativeCallCorePresentationHost::refreshVisibleTrack() {
  const auto hide = [this] {
    if (m_container_view) {
      m_container_view->set_hidden(true);
    }
    if (m_video_view) {
      m_video_view->set_track(nullptr);
    }
  };
  if (!m_is_stage_visible) {
    hide();
    return;
  }
  const NativeCallCorePresentationTrackEntry* best = nullptr;
  std::uint64_t best_stamp = 0;
  for (const auto& [sid, entry] : m_tracks) {
    if (entry.source != kScreenShare) {
      continue;
    }
    const auto stamp = arrival_order(sid);
    if (best == nullptr) {
      best = &entry;
      // A missing stamp counts as 0, below all issued stamps, so a stamped entry later in the walk
      // replaces it.
      best_stamp = stamp.value_or(0);
    } else if (stamp && *stamp > best_stamp) {
      best = &entry;
      best_stamp = *stamp;
    }
  }
  if (best == nullptr) {
    hide();
    return;
  }
  if (!m_stage_frame) {
    return;
  }
  if (!m_container_view) {
    if (!m_content_view) {
      return;  // the window went away; the next frame call places the stage anew
    }
    m_container_view = m_content_view->add_video_view(*m_stage_frame, {LayoutMode::fit, 0});
    m_container_view->set_mirrored(false);
    // The same object serves both roles, as a VideoView is a container together with its picture.
    m_video_view = m_container_view;
    // Remembered separately because m_content_view may later point at another window while the
    // container stays in this one.
    m_container_window = m_content_view->window_address();
  }
  m_active_track_sid = best->sid;
  m_video_view->set_track(best->track);
  m_container_view->set_frame(*m_stage_frame);
  // Unhidden last, once the track and frame are in place.
  m_container_view->set_hidden(false);
}

void NativeCallCorePresentationHost::refreshCameraTracksInAllStages() {
  for (auto& [address, stage] : m_camera_stages) {
    refreshCameraTracks(stage);
  }
}

// Reconciles one stage in two passes: tiles whose frame is gone are removed, then each frame gets
// its tile created or updated. The entry pointers stay valid because nothing here changes
// m_tracks.
void NativeCallCorePresentationHost::refreshCameraTracks(NativeCallCoreCameraStage& stage) {
  std::vector<const NativeCallCorePresentationTrackEntry*> cameras;
  for (const auto& [sid, entry] : m_tracks) {
    if (entry.source == kCamera) {
      cameras.push_back(&entry);
    }
  }
  std::vector<std::string> stale;
  for (const auto& [identity, container] : stage.containers) {
    if (!stage.frames.contains(identity)) {
      stale.push_back(identity);
    }
  }
  for (const auto& identity : stale) {
    remove_tile(stage, identity);
  }
  for (const auto& [identity, frame] : stage.frames) {
    const auto key = participant_key(identity);
    const NativeCallCorePresentationTrackEntry* match = nullptr;
    // Candidates are in sid order, so with two cameras for one participant the lower sid is shown,
    // not the newer one.
    for (const auto* entry : cameras) {
      if (participant_key(entry->participantIdentity) == key) {
        match = entry;
        break;
      }
    }
    if (match == nullptr) {
      // The frame is kept, so the tile returns when a camera entry for that participant arrives.
      remove_tile(stage, identity);
      continue;
    }
    const auto rect = tile_rect(frame);
    if (!stage.containers.contains(identity)) {
      // Layout is picked once, at creation: fill for a tile that shows a name, fit otherwise.
      auto view = stage.contentView->add_video_view(
          rect, {frame.showDisplayName ? LayoutMode::fill : LayoutMode::fit, 8});
      stage.containers[identity] = view;
      stage.videoViews[identity] = view;
      stage.overlayViews[identity] = new_camera_overlay();
    }
    const auto& container = stage.containers.at(identity);
    container->set_frame(rect);
    container->set_hidden(false);
    if (const auto video = stage.videoViews.find(identity); video != stage.videoViews.end()) {
      video->second->set_mirrored(frame.mirrored);
      video->second->set_track(match->track);
    }
    const auto overlay = stage.overlayViews.find(identity);
    if (overlay == stage.overlayViews.end()) {
      continue;
    }
    update_camera_overlay(overlay->second, rect.width, rect.height, frame);
    container->set_overlay(overlay->second);
  }
}

std::optional<std::uint64_t> NativeCallCorePresentationHost::arrival_order(
    const std::string& sid) const {
  const auto it = m_track_arrival_order.find(sid);
  if (it == m_track_arrival_order.end()) {
    return std::nullopt;
  }
  return it->second;
}

// Registers one callback per address, however many frame calls name the window. The host must be
// owned by a shared_ptr: otherwise weak_from_this is empty and the callback does nothing.
void NativeCallCorePresentationHost::watch_window(std::uint64_t address, HostWindow& window) {
  if (!m_watched_windows.insert(address).second) {
    return;
  }
  window.on_destroy([weak = weak_from_this(), address] {
    if (const auto self = weak.lock()) {
      self->window_destroyed(address);
    }
  });
}

void NativeCallCorePresentationHost::window_destroyed(std::uint64_t address) {
  // Lets a new window that reuses the address be watched again.
  m_watched_windows.erase(address);
  if (const auto it = m_camera_stages.find(address); it != m_camera_stages.end()) {
    it->second.clear();
    m_camera_stages.erase(it);
  }
  // Both tests are taken before m_content_view is reset, since the first one reads it.
  const bool framed_here = m_content_view && m_content_view->window_address() == address;
  const bool placed_here = m_container_view && m_container_window == address;
  if (framed_here) {
    m_content_view.reset();
  }
  if (framed_here || placed_here) {
    clearStage();
  }
}

}  // namespace lumo::call_core::presentation
