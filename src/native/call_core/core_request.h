// One library method call: a method name and text parameters in, the response's "result" out.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include "lumo/json.h"

#include "lumo/result.h"
#include "native/call_core/core_library.h"
#include "native/call_core/core_window_port.h"

namespace lumo::native::call_core {

using Json = lumo::Json;
// The "params" of one command record; written with its keys in ascending byte order.
using CoreParams = std::map<std::string, std::string>;

struct CoreRequestError {
  enum class Kind {
    // The library cannot be used: not found or not loadable, a function missing, no answer.
    Unavailable,
    // Everything else: no such window, an unreadable or foreign answer, a refused command.
    Failed,
  };
  Kind kind = Kind::Failed;
  std::string text;
};

// The process-wide request id counter: "1", "2", … for the life of the process.
extern std::atomic<std::uint64_t> REQUEST_ID;

// The library slot and the id counter a request goes through: the process-wide pair, or a
// pair of a test's own.
struct CoreChannel {
  CoreLibrary& library;
  std::atomic<std::uint64_t>& ids;
};
[[nodiscard]] CoreChannel process_core_channel();

// {"id":…,"method":…,"params":{…}}: compact, keys in ascending byte order, no NUL byte.
[[nodiscard]] std::string core_command_text(std::string_view id, std::string_view method,
                                            const CoreParams& params);

// Sends one command and reads its response. "setCameraStageFrames" with "frames" and
// "setPresentationStageFrame" with all of "x", "y", "width", "height" first get "nsWindowPtr",
// the address of the GtkWindow labelled "windowLabel" ("main" without one); a label with no
// window fails before an id is taken. The result is the response's "result" (null when absent).
[[nodiscard]] Result<Json, CoreRequestError> request(const CoreChannel& channel,
                                                     CoreWindowPort& windows,
                                                     std::string_view method, CoreParams params);

}  // namespace lumo::native::call_core
