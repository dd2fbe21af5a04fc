// `request_core`: the call commands' one road to the library. It sends one method through the
// request channel and turns each failure into the text the page sees, logging it on the way.
#pragma once

#include <string_view>

#include "lumo/result.h"
#include "native/call_core/core_request.h"

namespace lumo::native::call {

using Json = lumo::Json;

inline constexpr std::string_view kLogTarget = "app_lib::native::call";
// Put before the texts of a library that cannot be used.
inline constexpr std::string_view kReinstallPrefix =
    "Linux 原生通話元件載入失敗，請重新安裝應用程式：";

// The library's result; or, when it cannot be used, an Error line
// "[NativeCall] core unavailable method=… error=…" and kReinstallPrefix before the text; or,
// when the command failed, a Warn line "[NativeCall] core command failed method=… error=…" and
// the text unchanged.
[[nodiscard]] Result<Json> request_core(const call_core::CoreChannel& channel,
                                        call_core::CoreWindowPort& windows, std::string_view method,
                                        call_core::CoreParams params);

}  // namespace lumo::native::call
