/*
 * Wraps the media client's callback-style operations as awaitables for the engine's coroutines.
 * Each builder returns an awaiter around a lambda that receives a reply function and passes it to
 * the client, whose answer becomes the awaited result. The lambdas capture shared pointers and
 * values by copy, so the objects they need stay alive while the lambda exists.
 */
#include "engine/client_calls.h"

#include "media/camera_capture.h"

namespace lumo::call_core::engine {

using media::ClientResult;
using media::TrackPublication;

VoidReply connect_room(std::shared_ptr<media::Room> room, std::string url, std::string token) {
  // The url and token are copied into the lambda, so the caller's strings need not outlive this
  // call.
  return VoidReply([room, url, token](std::function<void(ClientResult<void>)> reply) {
    room->connect(url, token, media::ConnectOptions{}, std::move(reply));
  });
}

VoidReply disconnect_room(std::shared_ptr<media::Room> room) {
  return VoidReply([room](std::function<void(ClientResult<void>)> reply) {
    // The client reports only that it has finished, with no result, so a success value is made up
    // here to fit VoidReply.
    room->disconnect([reply] { reply(ClientResult<void>{}); });
  });
}

PublishReply publish_audio(std::shared_ptr<media::LocalParticipant> participant,
                           std::shared_ptr<media::LocalAudioTrack> track) {
  return PublishReply(
      [participant,
       track](std::function<void(ClientResult<std::shared_ptr<TrackPublication>>)> reply) {
        participant->publish_audio_track(track, media::AudioPublishOptions{}, std::move(reply));
      });
}

VoidReply set_publication_muted(std::shared_ptr<media::LocalParticipant> participant,
                                std::shared_ptr<TrackPublication> publication, bool muted) {
  // One awaitable covers both directions, so the caller awaits the same result type whether it
  // mutes or unmutes.
  return VoidReply(
      [participant, publication, muted](std::function<void(ClientResult<void>)> reply) {
        if (muted) {
          participant->mute(publication, std::move(reply));
        } else {
          participant->unmute(publication, std::move(reply));
        }
      });
}

VoidReply unpublish(std::shared_ptr<media::LocalParticipant> participant,
                    std::shared_ptr<TrackPublication> publication) {
  return VoidReply([participant, publication](std::function<void(ClientResult<void>)> reply) {
    participant->unpublish(publication, /*notify=*/true, std::move(reply));
  });
}

}  // namespace lumo::call_core::engine

namespace lumo::call_core::engine {

PublishReply publish_video(std::shared_ptr<media::LocalParticipant> participant,
                           std::shared_ptr<media::LocalVideoTrack> track,
                           media::VideoPublishOptions options) {
  // The options are captured by value, so later changes to the caller's copy do not affect this
  // publication.
  return PublishReply(
      [participant, track,
       options](std::function<void(ClientResult<std::shared_ptr<TrackPublication>>)> reply) {
        participant->publish_video_track(track, options, std::move(reply));
      });
}

// The answer is a plain bool with no error side: a refusal arrives as false and the caller must
// test for it.
FlagReply request_camera_access() {
  return FlagReply([](std::function<void(bool)> reply) {
    media::CameraPermission::shared().request_access(std::move(reply));
  });
}

// Differs from list_sources in its element type, ListedSource instead of CapturableSource, so the
// two replies are not interchangeable.
SourcesReply list_sources_with_previews() {
  return SourcesReply(
      [](std::function<void(ClientResult<std::vector<media::ListedSource>>)> reply) {
        media::list_capturable_sources_with_previews(std::move(reply));
      });
}

CapturablesReply list_sources() {
  return CapturablesReply(
      [](std::function<void(ClientResult<std::vector<media::CapturableSource>>)> reply) {
        media::list_capturable_sources(std::move(reply));
      });
}

}  // namespace lumo::call_core::engine
