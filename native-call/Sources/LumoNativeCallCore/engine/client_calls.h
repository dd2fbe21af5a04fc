// The media client operations the engine waits for, as awaitables that resume on the main
// thread. Built by plain functions so that no capturing lambda lives inside a coroutine frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "async/main_thread_awaiter.h"
#include "media/capture_sources.h"
#include "media/participant.h"
#include "media/room.h"

namespace lumo::call_core::engine {

using VoidReply = async::ReplyAwaiter<media::ClientResult<void>>;
using PublishReply =
    async::ReplyAwaiter<media::ClientResult<std::shared_ptr<media::TrackPublication>>>;
using FlagReply = async::ReplyAwaiter<bool>;
using SourcesReply = async::ReplyAwaiter<media::ClientResult<std::vector<media::ListedSource>>>;
using CapturablesReply =
    async::ReplyAwaiter<media::ClientResult<std::vector<media::CapturableSource>>>;

[[nodiscard]] VoidReply connect_room(std::shared_ptr<media::Room> room, std::string url,
                                     std::string token);
// Never fails.
[[nodiscard]] VoidReply disconnect_room(std::shared_ptr<media::Room> room);
[[nodiscard]] PublishReply publish_audio(std::shared_ptr<media::LocalParticipant> participant,
                                         std::shared_ptr<media::LocalAudioTrack> track);
[[nodiscard]] PublishReply publish_video(std::shared_ptr<media::LocalParticipant> participant,
                                         std::shared_ptr<media::LocalVideoTrack> track,
                                         media::VideoPublishOptions options);
[[nodiscard]] VoidReply set_publication_muted(std::shared_ptr<media::LocalParticipant> participant,
                                              std::shared_ptr<media::TrackPublication> publication,
                                              bool muted);
[[nodiscard]] VoidReply unpublish(std::shared_ptr<media::LocalParticipant> participant,
                                  std::shared_ptr<media::TrackPublication> publication);
// The user's answer to the camera permission request.
[[nodiscard]] FlagReply request_camera_access();
// The capturable sources, with previews or without.
[[nodiscard]] SourcesReply list_sources_with_previews();
[[nodiscard]] CapturablesReply list_sources();

}  // namespace lumo::call_core::engine
