/*
 * Scripts the far side of a simulated room by running closures against the shared server on the
 * client's queue. Each room operation goes through `on_client`, which posts the work and then
 * flushes, so its effects are in place when the call returns. Queries use the same path and bring
 * their result back through a captured local. Audio faults go straight to the audio engine, and
 * the functions at the end build the publication records that `add_participant` and `publish`
 * take.
 */
#include "sim_scenario.h"

#include "media/client_queue.h"

namespace lumo::call_core::testkit {
namespace {

using media::sim::SimServer;

// The flush is what makes the reference captures in the queries valid: without it they could
// return while the closure still had to write to their locals.
template <class F>
void on_client(F&& work) {
  media::ClientQueue::shared().post(std::forward<F>(work));
  media::ClientQueue::shared().flush();
}

}  // namespace

void SimScenario::add_participant(std::optional<std::string> identity,
                                  std::optional<std::string> name,
                                  std::vector<media::PublicationInfo> publications) {
  media::RemoteParticipantInfo info{std::move(identity), std::move(name), std::move(publications)};
  on_client([room = m_room, info] { SimServer::shared().add_participant(room, info); });
}

void SimScenario::remove_participant(const std::string& identity) {
  on_client([room = m_room, identity] { SimServer::shared().remove_participant(room, identity); });
}

void SimScenario::publish(const std::string& identity, media::PublicationInfo publication) {
  on_client([room = m_room, identity, publication] {
    SimServer::shared().publish_remote(room, identity, publication);
  });
}

void SimScenario::unpublish(const std::string& identity, const std::string& sid) {
  on_client([room = m_room, identity, sid] {
    SimServer::shared().unpublish_remote(room, identity, sid);
  });
}

void SimScenario::set_muted(const std::string& identity, const std::string& sid, bool muted) {
  on_client([room = m_room, identity, sid, muted] {
    SimServer::shared().set_remote_muted(room, identity, sid, muted);
  });
}

void SimScenario::set_speakers(std::vector<std::string> identities) {
  on_client([room = m_room, identities] { SimServer::shared().set_speakers(room, identities); });
}

void SimScenario::reconnect(media::ReconnectMode mode) {
  on_client([room = m_room, mode] { SimServer::shared().reconnect(room, mode); });
}

void SimScenario::server_disconnect(media::ClientError error) {
  on_client([room = m_room, error] { SimServer::shared().disconnect_all(room, error); });
}

void SimScenario::push_video_frames(const std::string& identity, const std::string& sid,
                                    int count) {
  on_client([room = m_room, identity, sid, count] {
    SimServer::shared().push_video_frames(room, identity, sid, count);
  });
}

std::vector<std::string> SimScenario::signalling_log() const {
  std::vector<std::string> log;
  // The server is read on the client's thread, behind work queued earlier, so the log includes
  // what that work caused.
  on_client([room = m_room, &log] { log = SimServer::shared().signalling_log(room); });
  return log;
}

std::size_t SimScenario::attached_rooms() const {
  std::size_t count = 0;
  on_client([room = m_room, &count] { count = SimServer::shared().attached_count(room); });
  return count;
}

// No room name is passed, so the fault is not tied to one scenario's room.
void SimScenario::fail_next(media::sim::Operation operation, media::ClientError error, int times) {
  on_client([operation, error, times] { SimServer::shared().fail_next(operation, error, times); });
}

// Runs directly on the caller's thread. Call it before the first room is created, since that fixes
// the module.
void SimScenario::refuse_next_audio_device_module(media::ClientError error) {
  media::AudioEngine::shared().fail_next_module_selection(std::move(error));
}

// Clears the server first and waits, so work queued earlier has run before the audio engine is
// reset.
void SimScenario::reset() {
  on_client([] { SimServer::shared().reset(); });
  media::AudioEngine::shared().reset_for_tests();
}

void SimScenario::flush() {
  media::ClientQueue::shared().flush();
}

// Fields are given by position. The last two are both flags, so swapping them in the struct would
// still compile and silently change their meaning.
media::PublicationInfo camera(std::string sid, bool muted) {
  return {
      std::move(sid), media::TrackKind::video, media::TrackSource::camera, "camera", muted, true};
}

media::PublicationInfo microphone(std::string sid, bool muted) {
  return {std::move(sid),
          media::TrackKind::audio,
          media::TrackSource::microphone,
          "microphone",
          muted,
          true};
}

// Has the same kind as a camera; only the source and name tell the two apart.
media::PublicationInfo screen_share(std::string sid, bool muted) {
  return {std::move(sid),
          media::TrackKind::video,
          media::TrackSource::screenShareVideo,
          "screen_share",
          muted,
          true};
}

}  // namespace lumo::call_core::testkit
