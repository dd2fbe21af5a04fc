/*
 * Turns a method name and text parameters into a JSON command, sends it through the library slot
 * and unpacks the answer. request() adds the window address where needed, takes an id, writes the
 * command with core_command_text and calls execute(). It then accepts the answer only if it
 * carries the same id. A failed execute() gives Kind::Unavailable; the other failures give
 * Kind::Failed.
 */
#include "native/call_core/core_request.h"

#include <array>

namespace lumo::native::call_core {
namespace {

using Kind = CoreRequestError::Kind;

std::unexpected<CoreRequestError> failed(std::string text) {
  return fail(CoreRequestError{Kind::Failed, std::move(text)});
}

// Only the two stage methods place video over a window, and only when they carry tiles or a
// rectangle: a presentation call without a frame clears the stage and needs no window.
bool needs_window_pointer(std::string_view method, const CoreParams& params) {
  if (method == "setCameraStageFrames")
    return params.contains("frames");
  if (method == "setPresentationStageFrame") {
    constexpr std::array<std::string_view, 4> kRectangle = {"x", "y", "width", "height"};
    // One missing key is enough: "x", "y" and "width" without "height" counts as a call without a
    // frame.
    for (auto key : kRectangle) {
      if (params.find(std::string(key)) == params.end())
        return false;
    }
    return true;
  }
  return false;
}

// nlohmann's texts begin with an exception tag ("[json.exception.parse_error.101] ").
std::string parser_description(const std::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    if (const auto end = text.find("] "); end != std::string_view::npos)
      text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace

std::atomic<std::uint64_t> REQUEST_ID{1};

CoreChannel process_core_channel() {
  return CoreChannel{CORE_LIBRARY, REQUEST_ID};
}

// Ill-formed UTF-8 is written as U+FFFD, where the default error handler would throw. The text
// must hold no raw NUL because execute() passes it on as a C string, which would end there.
std::string core_command_text(std::string_view id, std::string_view method,
                              const CoreParams& params) {
  Json command = Json::object();
  command["id"] = id;
  command["method"] = method;
  Json& written = command["params"] = Json::object();
  for (const auto& [key, value] : params)
    written[key] = value;
  // The object's keys are ordered byte-wise; \u0000 escapes keep NUL bytes out of the text.
  return command.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Json, CoreRequestError> request(const CoreChannel& channel, CoreWindowPort& windows,
                                       std::string_view method, CoreParams params) {
  if (needs_window_pointer(method, params)) {
    const auto label_entry = params.find("windowLabel");
    const std::string label = label_entry != params.end() ? label_entry->second : "main";
    auto window = windows.native_window(label);
    if (!window) {
      if (window.error().not_found)
        return failed("webview window is unavailable: " + label);
      return failed(std::move(window.error().description));
    }
    // Written as a decimal number, replacing any "nsWindowPtr" the caller passed.
    params["nsWindowPtr"] = std::to_string(*window);
  }

  // fetch_add returns the value before the increment, so a counter at 1 gives "1" and moves to 2.
  // The id is taken before the slot's lock, so concurrent requests get distinct ids but may reach
  // the library out of order.
  const std::string id = std::to_string(channel.ids.fetch_add(1));
  const std::string command = core_command_text(id, method, params);
  auto answer = channel.library.execute(command);
  if (!answer)
    return fail(CoreRequestError{Kind::Unavailable, std::move(answer.error())});

  Json response;
  try {
    response = Json::parse(*answer);
  } catch (const Json::exception& error) {
    return failed("invalid native call core response: " + parser_description(error));
  }
  if (!response.is_object())
    return failed("native call core response id mismatch");
  // The id must come back as a string: for request "7", a numeric 7 is a mismatch.
  const auto answered_id = response.find("id");
  if (answered_id == response.end() || !answered_id->is_string() ||
      answered_id->get_ref<const std::string&>() != id)
    return failed("native call core response id mismatch");

  // Only the boolean true is success; 1, "true" or a missing "ok" leads to the error branch.
  const auto ok = response.find("ok");
  if (ok != response.end() && ok->is_boolean() && ok->get<bool>()) {
    const auto result = response.find("result");
    return result != response.end() ? std::move(*result) : Json(nullptr);
  }
  const auto error = response.find("error");
  if (error != response.end() && error->is_string())
    return failed(error->get<std::string>());
  return failed("native call core failed");
}

}  // namespace lumo::native::call_core
