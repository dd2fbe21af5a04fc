/*
 * Builds the list of call commands that the page can invoke. Each small factory returns a command
 * whose closure holds what it needs; when invoked, it turns its argument record into text
 * parameters and passes them through `call_library` to the library. The result then goes either to
 * `answer_null`, which keeps only success or failure, or to `answer_records`, which reads it into
 * records and writes it again. The exception is the video frame command, which answers without
 * calling the library.
 */
#include "native/call/call_commands.h"

#include <filesystem>

#include "logging/log_commands.h"
#include "logging/logging.h"
#include "lumo/text.h"
#include "native/call/call_arguments.h"
#include "native/call/call_numbers.h"
#include "native/call/call_request.h"
#include "native/call/call_results.h"

namespace lumo::native::call {
namespace {

using call_core::CoreParams;
using lib::CommandContext;
using lib::CommandMode;
using lib::CommandResult;
using lib::NoArgs;

// The commands' argument records.
struct JoinArgs {
  // The page sends the record nested under "input"; `fields()` ties that key to the member it
  // fills.
  NativeCallJoinInput input;
  static constexpr auto fields() { return std::tuple{record::field("input", &JoinArgs::input)}; }
};

// Shared by the microphone and camera commands, which differ only in the method they send and the
// word they log.
struct EnabledArgs {
  bool enabled = false;
  static constexpr auto fields() {
    return std::tuple{record::field("enabled", &EnabledArgs::enabled)};
  }
};

struct ScreenShareArgs {
  bool enabled = false;
  // When absent, the request carries neither `sourceId` nor `sourceKind`.
  std::optional<NativeCallScreenShareSourceSelection> source;
  static constexpr auto fields() {
    return std::tuple{record::field("enabled", &ScreenShareArgs::enabled),
                      record::field("source", &ScreenShareArgs::source)};
  }
};

struct DeviceArgs {
  // The member's name differs from the page's key, "deviceId"; the pairing in `fields()` is what
  // connects them.
  std::string device_id;
  static constexpr auto fields() {
    return std::tuple{record::field("deviceId", &DeviceArgs::device_id)};
  }
};

struct PresentationStageArgs {
  // Absent is a valid request, not an error: the library then receives the window label alone.
  std::optional<NativeCallPresentationStageFrame> frame;
  static constexpr auto fields() {
    return std::tuple{record::field("frame", &PresentationStageArgs::frame)};
  }
};

struct CameraStageArgs {
  // Not optional, unlike the single presentation frame. An empty list is sent as the text `[]`.
  std::vector<NativeCallCameraStageFrame> frames;
  static constexpr auto fields() {
    return std::tuple{record::field("frames", &CameraStageArgs::frames)};
  }
};

// Parameters travel to the library as texts, so a bool has to be spelled out.
std::string flag_text(bool value) {
  return value ? "true" : "false";
}

// A library call for one command: the calling application's windows, the backend's channel.
Result<Json> call_library(const CallBackend& backend, const CommandContext& context,
                          std::string_view method, CoreParams params) {
  // A port is made for each request and lives until this function returns, so it covers the whole
  // `request_core` call. The backend's function must return a port, as it is dereferenced at once.
  auto windows = backend.windows(context.app);
  return request_core(backend.channel, *windows, method, std::move(params));
}

// Commands answering null drop whatever the library's result holds.
CommandResult answer_null(Result<Json> result) {
  if (!result)
    return fail(lib::CommandError(std::move(result.error())));
  return Json(nullptr);
}

// Reads the library's result as T and answers it written by the executable's own writer.
template <class T>
CommandResult answer_records(Result<Json> result, std::string_view failure_prefix) {
  // A failed request keeps its own text. Only a result that arrived but does not fit T gets
  // `failure_prefix`, so the two cases can be told apart in the message.
  if (!result)
    return fail(lib::CommandError(std::move(result.error())));
  // Going through T instead of forwarding the JSON fixes the shape the page sees: keys T does not
  // know never reach it, and absent optional values become explicit nulls.
  auto records = record::read<T>(*result);
  if (!records)
    return fail(lib::CommandError(std::string(failure_prefix) + records.error()));
  return Json(to_json(*records));
}

// Every call command waits for the library on a worker.
template <class Args, class Body>
lib::Command command(std::string name, Body body) {
  // `Args` cannot be deduced and is named by the caller, while the closure's type is deduced,
  // hence calls such as `command<JoinArgs>(name, closure)`.
  return lib::command<Args>(std::move(name), CommandMode::Async, std::move(body));
}

// A command that sends one method with no parameters, after its line when it has one.
lib::Command plain_command(const CallBackend& backend, std::string name, std::string method,
                           std::string_view log_line) {
  // The closure owns copies of `backend` and `method` because the command outlives this call.
  // `log_line` is only a view, so its text must live as long as the command; a string literal
  // does.
  return command<NoArgs>(std::move(name),
                         [backend, method = std::move(method), log_line](
                             NoArgs, const CommandContext& context) -> CommandResult {
                           // The line is passed as a value and not as the format string, so braces
                           // in it would be printed as they are.
                           logging::info(kLogTarget, "{}", log_line);
                           return answer_null(call_library(backend, context, method, {}));
                         });
}

lib::Command join_command(const CallBackend& backend) {
  return command<JoinArgs>(
      "native_call_join", [backend](JoinArgs args, const CommandContext& context) -> CommandResult {
        // A reference into the closure's own by-value `args`, which is what allows the texts to be
        // moved out below.
        NativeCallJoinInput& input = args.input;
        // The token itself is never written anywhere.
        logging::info(kLogTarget,
                      "[NativeCall] join requested livekit_url={} microphone_enabled={} "
                      "camera_enabled={} participant_identity={} participant_name={} "
                      "token_provided={}",
                      input.livekitUrl, option_text(input.microphoneEnabled),
                      option_text(input.cameraEnabled), option_text(input.participantIdentity),
                      option_text(input.participantName), !text::trim_unicode(input.token).empty());
        CoreParams params{
            {"livekitUrl", std::move(input.livekitUrl)},
            {"token", std::move(input.token)},
            {"microphoneEnabled", flag_text(input.microphoneEnabled.value_or(false))},
            {"cameraEnabled", flag_text(input.cameraEnabled.value_or(false))},
        };
        // Identity and name are added only when given, so the library sees a missing key instead
        // of an empty text. A given but empty text is still sent.
        if (input.participantIdentity)
          params["participantIdentity"] = std::move(*input.participantIdentity);
        if (input.participantName)
          params["participantName"] = std::move(*input.participantName);
        return answer_null(call_library(backend, context, "join", std::move(params)));
      });
}

// "native_call_set_microphone_enabled" and "native_call_set_camera_enabled".
lib::Command enabled_command(const CallBackend& backend, std::string name, std::string method,
                             std::string_view what) {
  // `method` selects what the library does; `what` only fills the log line, as in "set camera
  // requested enabled=true". Like `log_line` above, it is a view and needs text that outlives the
  // command.
  return command<EnabledArgs>(
      std::move(name),
      [backend, method = std::move(method), what](const EnabledArgs& args,
                                                  const CommandContext& context) -> CommandResult {
        const bool enabled = args.enabled;
        logging::info(kLogTarget, "[NativeCall] set {} requested enabled={}", what, enabled);
        return answer_null(
            call_library(backend, context, method, {{"enabled", flag_text(enabled)}}));
      });
}

lib::Command screen_share_command(const CallBackend& backend) {
  return command<ScreenShareArgs>(
      "native_call_set_screen_share_enabled",
      [backend](ScreenShareArgs args, const CommandContext& context) -> CommandResult {
        const bool enabled = args.enabled;
        logging::info(kLogTarget, "[NativeCall] set screen share requested enabled={}", enabled);
        CoreParams params{{"enabled", flag_text(enabled)}};
        // A given source is sent whatever `enabled` says, so a request to switch off may carry one
        // too. Id and kind go together, as the record requires both.
        if (auto& source = args.source) {
          params["sourceId"] = std::move(source->id);
          params["sourceKind"] = std::move(source->kind);
        }
        return answer_null(
            call_library(backend, context, "setScreenShareEnabled", std::move(params)));
      });
}

// "native_call_set_audio_input_device" and "native_call_set_audio_output_device".
lib::Command device_command(const CallBackend& backend, std::string name, std::string method,
                            std::string_view direction) {
  // `direction` appears only in the log line; input and output are told apart for the library by
  // `method`.
  return command<DeviceArgs>(std::move(name),
                             [backend, method = std::move(method), direction](
                                 DeviceArgs args, const CommandContext& context) -> CommandResult {
                               std::string& device_id = args.device_id;
                               // Logged before the id is moved into the parameters; afterwards
                               // `device_id` no longer holds a dependable value.
                               logging::info(kLogTarget,
                                             "[NativeCall] set {} device requested device_id={}",
                                             direction, device_id);
                               return answer_null(call_library(
                                   backend, context, method, {{"deviceId", std::move(device_id)}}));
                             });
}

lib::Command presentation_stage_command(const CallBackend& backend) {
  return command<PresentationStageArgs>(
      "native_call_set_presentation_stage_frame",
      [backend](const PresentationStageArgs& args, const CommandContext& context) -> CommandResult {
        const auto& frame = args.frame;
        logging::info(kLogTarget,
                      "[NativeCall] set presentation stage frame requested has_frame={}",
                      frame.has_value());
        // The label comes from the calling window's context and not from the page's arguments, so
        // a page cannot name another window here.
        CoreParams params{{"windowLabel", context.caller.window_label}};
        // The six numbers are sent together or not at all.
        if (frame) {
          // Plain texts, not JSON: 120.0 goes out as "120" and 0.5 as "0.5". The camera tiles use
          // the JSON form instead, where the same 120.0 reads "120.0".
          params["x"] = plain_number_text(frame->x);
          params["y"] = plain_number_text(frame->y);
          params["width"] = plain_number_text(frame->width);
          params["height"] = plain_number_text(frame->height);
          params["viewportWidth"] = plain_number_text(frame->viewportWidth);
          params["viewportHeight"] = plain_number_text(frame->viewportHeight);
        }
        return answer_null(
            call_library(backend, context, "setPresentationStageFrame", std::move(params)));
      });
}

lib::Command camera_stage_command(const CallBackend& backend) {
  return command<CameraStageArgs>(
      "native_call_set_camera_stage_frames",
      [backend](const CameraStageArgs& args, const CommandContext& context) -> CommandResult {
        // The tiles are encoded before anything is sent, so one bad value rejects the whole list
        // and the library is not called. The page then sees, for example, "failed to encode camera
        // stage frames: number `x` is not finite".
        auto frames = write_camera_stage_frames(args.frames);
        if (!frames)
          return fail(lib::CommandError("failed to encode camera stage frames: " + frames.error()));
        // All tiles travel as one text parameter, since the parameters are flat key and text
        // pairs.
        CoreParams params{{"windowLabel", context.caller.window_label},
                          {"frames", std::move(*frames)}};
        return answer_null(
            call_library(backend, context, "setCameraStageFrames", std::move(params)));
      });
}

}  // namespace

std::string option_text(const std::optional<bool>& value) {
  if (!value)
    return "None";
  return *value ? "Some(true)" : "Some(false)";
}

// A present but empty text is still written as Some(...), so the log keeps it apart from None.
std::string option_text(const std::optional<std::string>& value) {
  if (!value)
    return "None";
  // The quoting of the log's paths: quotes, backslashes and control characters escaped.
  return "Some(" + logging::quote_path(std::filesystem::path(*value)) + ")";
}

// The factories copy `backend` into their closures, so the returned commands do not depend on this
// function's parameter. They are independent of one another, and the order of the `add` calls sets
// only the order of the returned list.
std::vector<lib::Command> call_commands(CallBackend backend) {
  std::vector<lib::Command> commands;
  // Most answer nothing: the library's outcome is the call's success or its error.
  auto add = [&](lib::Command command, lib::answer::Type type = lib::answer::nothing()) {
    commands.push_back(std::move(command).answers(std::move(type)));
  };
  add(join_command(backend));
  add(plain_command(backend, "native_call_leave", "leave", "[NativeCall] leave requested"));
  add(enabled_command(backend, "native_call_set_microphone_enabled", "setMicrophoneEnabled",
                      "microphone"));
  add(enabled_command(backend, "native_call_set_camera_enabled", "setCameraEnabled", "camera"));
  add(screen_share_command(backend));
  add(command<NoArgs>("native_call_list_screen_share_sources",
                      [backend](NoArgs, const CommandContext& context) -> CommandResult {
                        logging::info(kLogTarget,
                                      "[NativeCall] list screen share sources requested");
                        // The record type read here and the declared answer below describe the
                        // same list and have to change together.
                        return answer_records<std::vector<NativeCallScreenShareSource>>(
                            call_library(backend, context, "listScreenShareSources", {}),
                            "invalid native call screen share sources response: ");
                      }),
      screen_share_sources_answer());
  add(command<NoArgs>("native_call_list_audio_devices",
                      [backend](NoArgs, const CommandContext& context) -> CommandResult {
                        logging::info(kLogTarget, "[NativeCall] list audio devices requested");
                        return answer_records<NativeCallAudioDevices>(
                            call_library(backend, context, "listAudioDevices", {}),
                            "invalid native call audio devices response: ");
                      }),
      audio_devices_answer());
  add(device_command(backend, "native_call_set_audio_input_device", "setAudioInputDevice",
                     "input"));
  add(device_command(backend, "native_call_set_audio_output_device", "setAudioOutputDevice",
                     "output"));
  // Polled every second during a call: no line of its own.
  add(command<NoArgs>("native_call_drain_events",
                      [backend](NoArgs, const CommandContext& context) -> CommandResult {
                        return answer_records<std::vector<NativeCallEvent>>(
                            call_library(backend, context, "drainEvents", {}),
                            "invalid native call events response: ");
                      }),
      events_answer());
  // Video is drawn natively over the web view: there are never frames to hand over.
  add(command<NoArgs>("native_call_drain_video_frames",
                      [](NoArgs, const CommandContext&) -> CommandResult {
                        // No backend is captured and no request is made. The declared answer still
                        // describes a full frame record, although the list is empty each time.
                        return Json(to_json(std::vector<NativeCallVideoFrame>{}));
                      }),
      video_frames_answer());
  add(presentation_stage_command(backend));
  add(camera_stage_command(backend));
  return commands;
}

}  // namespace lumo::native::call
