/*
 * Keeps a picture of the sound server's devices and answers device questions from it without
 * waiting for the server. Monitor works on PulseAudio's own thread, collects the answers in a
 * private pending snapshot and hands it over through publish_snapshot(), from which the getters
 * copy. m_mutex guards the snapshot, the chosen ids and the module selection, while Monitor's
 * connection fields are used on the PulseAudio loop or under its lock. Losing the server clears
 * the snapshot and starts a retry. The audio module has to be selected before
 * mark_media_engine_set_up() is called.
 */
#include "media/audio_engine.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <utility>

#include "diagnostics/log.h"

namespace lumo::call_core::media {

// Runs on PulseAudio's threaded main loop: connects, subscribes to sink, source and server
// changes, and after each change reads all three lists into a fresh snapshot.
struct AudioEngine::Monitor {
  AudioEngine* engine = nullptr;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  // A read in progress: three answers make one snapshot.
  Snapshot pending;
  // Counts down from 3 to 0; above zero, refresh() starts no second read.
  int outstanding = 0;
  // One flag covers any number of changes: five events during a read cause one more read, not
  // five.
  bool refreshAgain = false;
  // Limits the log to one line per outage, however many retries fail; a completed connection
  // clears it.
  bool logged_unavailable = false;
  // A server that takes the connection but does not finish the handshake (one still starting
  // up, or stopped) would hold the monitor until the library's own 30 s reply timeout.
  pa_time_event* handshake_limit = nullptr;
  // In microseconds, so 5 seconds.
  static constexpr pa_usec_t kHandshakeLimit = 5'000'000;

  // Needs the loop's lock or the loop's own thread: start_device_monitor() holds the lock, and
  // on_retry() runs on the thread.
  void connect() {
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "LumoNativeCallCore");
    pa_context_set_state_callback(context, &Monitor::on_state, this);
    // Armed first: a connection that fails at once ends it again through on_lost.
    auto* api = pa_threaded_mainloop_get_api(loop);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, kHandshakeLimit);
    handshake_limit = api->time_new(api, &when, &Monitor::on_handshake_limit, this);
    // The flag stops the client library from starting a sound server by itself.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      on_lost();
    }
  }

  // Clearing the pointer makes a second call harmless: a connection that became ready and is lost
  // later comes through here twice.
  void end_handshake_limit() {
    if (handshake_limit != nullptr) {
      auto* api = pa_threaded_mainloop_get_api(loop);
      api->time_free(handshake_limit);
      handshake_limit = nullptr;
    }
  }

  static void on_handshake_limit(pa_mainloop_api* api, pa_time_event* event, const timeval*,
                                 void* data) {
    auto* self = static_cast<Monitor*>(data);
    api->time_free(event);
    // The event was just freed; without this reset, on_lost() would free it again.
    self->handshake_limit = nullptr;
    diagnostics::log_info("[NativeCallCore] phase=audio event=sound_server_handshake_timeout");
    self->on_lost();
  }

  void on_lost() {
    // Once per connection: a failure reported by the state callback and by the connect call
    // would otherwise start two chains of retries.
    if (context == nullptr) {
      return;
    }
    end_handshake_limit();
    engine->publish_snapshot(std::nullopt);
    if (!logged_unavailable) {
      diagnostics::log_info("[NativeCallCore] phase=audio event=sound_server_unavailable");
      logged_unavailable = true;
    }
    // Disconnecting changes the context's state, which would call on_state() and enter on_lost()
    // again while context is still set.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
    // A count left above zero would make the next connection's refresh() only set refreshAgain and
    // never read.
    outstanding = 0;
    auto* api = pa_threaded_mainloop_get_api(loop);
    timeval when{};
    pa_gettimeofday(&when);
    // One second from now. A failed attempt returns to on_lost(), which sets the next timer, so
    // retries go on until the server answers.
    pa_timeval_add(&when, 1'000'000);
    api->time_new(api, &when, &Monitor::on_retry, this);
  }

  static void on_retry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* data) {
    api->time_free(event);
    static_cast<Monitor*>(data)->connect();
  }

  static void on_state(pa_context* context, void* data) {
    auto* self = static_cast<Monitor*>(data);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
        self->end_handshake_limit();
        self->logged_unavailable = false;
        diagnostics::log_info("[NativeCallCore] phase=audio event=sound_server_connected");
        pa_context_set_subscribe_callback(context, &Monitor::on_event, self);
        // Subscribes before the first read, so a change arriving between the two is still
        // reported.
        release(pa_context_subscribe(context,
                                     static_cast<pa_subscription_mask_t>(
                                         PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                         PA_SUBSCRIPTION_MASK_SERVER),
                                     nullptr, nullptr));
        self->refresh();
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        self->on_lost();
        break;
      default:
        break;
    }
  }

  // The server refuses an operation (null) once the context is failing.
  static void release(pa_operation* operation) {
    if (operation != nullptr) {
      // Dropping the reference does not cancel the operation; its callback still runs.
      pa_operation_unref(operation);
    }
  }

  static void on_event(pa_context*, pa_subscription_event_type_t, uint32_t, void* data) {
    static_cast<Monitor*>(data)->refresh();
  }

  void refresh() {
    if (outstanding > 0) {
      refreshAgain = true;  // one more read once this one is done
      return;
    }
    pending = Snapshot{};
    // One each for the server info, the end of the sink list and the end of the source list.
    outstanding = 3;
    // A read the failing context refuses never answers; the state callback then ends the
    // connection and clears the count.
    release(pa_context_get_server_info(context, &Monitor::on_server, this));
    release(pa_context_get_sink_info_list(context, &Monitor::on_sink, this));
    release(pa_context_get_source_info_list(context, &Monitor::on_source, this));
  }

  // Default flags wait for the last answer, because the default names and the devices come in
  // separate replies.
  void one_done() {
    if (--outstanding > 0) {
      return;
    }
    for (auto& device : pending.inputs) {
      device.isDefault = device.id == pending.defaultInput;
    }
    for (auto& device : pending.outputs) {
      device.isDefault = device.id == pending.defaultOutput;
    }
    engine->publish_snapshot(std::move(pending));
    // Clears the flag before reading again, so changes during that new read can set it once more.
    if (std::exchange(refreshAgain, false)) {
      refresh();
    }
  }

  static void on_server(pa_context*, const pa_server_info* info, void* data) {
    auto* self = static_cast<Monitor*>(data);
    if (info != nullptr) {
      self->pending.defaultInput = info->default_source_name ? info->default_source_name : "";
      self->pending.defaultOutput = info->default_sink_name ? info->default_sink_name : "";
    }
    // Counted even when info is null; the snapshot then goes out with empty default names.
    self->one_done();
  }

  static void on_sink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* self = static_cast<Monitor*>(data);
    // The callback runs once per sink and a last time with a nonzero eol, at the end or on an
    // error. Two sinks make three calls, but only the last one counts as an answer.
    if (eol != 0) {
      self->one_done();
      return;
    }
    if (info != nullptr) {
      self->pending.outputs.push_back(
          {info->name ? info->name : "", info->description ? info->description : "", false});
    }
  }

  static void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* self = static_cast<Monitor*>(data);
    if (eol != 0) {
      self->one_done();
      return;
    }
    // Skips sources that merely play back what a sink puts out, leaving real inputs.
    if (info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX) {
      self->pending.inputs.push_back(
          {info->name ? info->name : "", info->description ? info->description : "", false});
    }
  }
};

namespace {

// Order: the chosen device if present, then the server's default, then the placeholder. With "usb"
// chosen but unplugged and "built-in" as default, it returns "built-in"; once "usb" is listed
// again, it wins again.
AudioDevice current_of(const std::optional<std::string>& chosen,
                       const std::vector<AudioDevice>& devices, const std::string& server_default,
                       const char* placeholder) {
  const auto find = [&](const std::string& id) {
    return std::ranges::find_if(devices, [&](const auto& d) { return d.id == id; });
  };
  if (chosen) {
    if (const auto it = find(*chosen); it != devices.end()) {
      return *it;
    }
  }
  if (!server_default.empty()) {
    if (const auto it = find(server_default); it != devices.end()) {
      return *it;
    }
    // The default can be missing from the list, for example a sink's monitor source, which
    // on_source() leaves out. Its id then serves as its name too.
    return AudioDevice{server_default, server_default, true};
  }
  return AudioDevice{placeholder, placeholder, true};
}

}  // namespace

AudioEngine& AudioEngine::shared() {
  static auto* engine = new AudioEngine();
  return *engine;
}

ClientResult<void> AudioEngine::select_audio_device_module(AudioDeviceModuleKind kind) {
  std::lock_guard lock(m_mutex);
  // A refusal set by fail_next_module_selection() is used up by one call and takes precedence over
  // the set-up check.
  if (m_refuse_next_selection) {
    auto error = *std::exchange(m_refuse_next_selection, std::nullopt);
    return std::unexpected(std::move(error));
  }
  if (m_media_engine_set_up) {
    return std::unexpected(
        ClientError{ErrorKind::invalidState,
                    "audio device module must be selected before the media engine is set up"});
  }
  m_module = kind;
  return {};
}

std::optional<AudioDeviceModuleKind> AudioEngine::selected_module() const {
  std::lock_guard lock(m_mutex);
  return m_module;
}

void AudioEngine::mark_media_engine_set_up() {
  std::lock_guard lock(m_mutex);
  m_media_engine_set_up = true;
}

void AudioEngine::start_device_monitor() {
  {
    std::lock_guard lock(m_mutex);
    if (m_monitor != nullptr) {
      return;
    }
    m_monitor = new Monitor();
  }
  // Done after releasing m_mutex: connect() may fail at once and reach publish_snapshot(), which
  // takes that lock.
  m_monitor->engine = this;
  m_monitor->loop = pa_threaded_mainloop_new();
  // Held until connect() returns, so the new thread cannot run callbacks on a half-prepared
  // connection.
  pa_threaded_mainloop_lock(m_monitor->loop);
  pa_threaded_mainloop_start(m_monitor->loop);
  m_monitor->connect();
  pa_threaded_mainloop_unlock(m_monitor->loop);
}

bool AudioEngine::has_snapshot() const {
  std::lock_guard lock(m_mutex);
  return m_snapshot.has_value();
}

void AudioEngine::publish_snapshot(std::optional<Snapshot> snapshot) {
  std::lock_guard lock(m_mutex);
  m_snapshot = std::move(snapshot);
}

std::vector<AudioDevice> AudioEngine::input_devices() const {
  std::lock_guard lock(m_mutex);
  return m_snapshot ? m_snapshot->inputs : std::vector<AudioDevice>{};
}

std::vector<AudioDevice> AudioEngine::output_devices() const {
  std::lock_guard lock(m_mutex);
  return m_snapshot ? m_snapshot->outputs : std::vector<AudioDevice>{};
}

AudioDevice AudioEngine::input_device() const {
  std::lock_guard lock(m_mutex);
  return m_snapshot
             ? current_of(m_input, m_snapshot->inputs, m_snapshot->defaultInput, kDefaultInputName)
             : current_of(std::nullopt, {}, "", kDefaultInputName);
}

AudioDevice AudioEngine::output_device() const {
  std::lock_guard lock(m_mutex);
  return m_snapshot ? current_of(m_output, m_snapshot->outputs, m_snapshot->defaultOutput,
                                 kDefaultOutputName)
                    : current_of(std::nullopt, {}, "", kDefaultOutputName);
}

// Stores the id without checking it; input_device() looks it up in the snapshot at each call.
void AudioEngine::set_input_device(const AudioDevice& device) {
  std::lock_guard lock(m_mutex);
  m_input = device.id;
}

void AudioEngine::set_output_device(const AudioDevice& device) {
  std::lock_guard lock(m_mutex);
  m_output = device.id;
}

void AudioEngine::fail_next_module_selection(ClientError error) {
  std::lock_guard lock(m_mutex);
  m_refuse_next_selection = std::move(error);
}

// Leaves the monitor and its snapshot untouched, so device lists carry over between tests.
void AudioEngine::reset_for_tests() {
  std::lock_guard lock(m_mutex);
  m_media_engine_set_up = false;
  m_module.reset();
  m_refuse_next_selection.reset();
  m_input.reset();
  m_output.reset();
}

}  // namespace lumo::call_core::media
