// Readers for command parameters, which are all texts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/command.h"
#include "protocol/records.h"

namespace lumo::call_core::protocol {

// A required flag: exactly "true" or "false"; anything else, or a missing key, is absent.
[[nodiscard]] std::optional<bool> read_flag(const Params& params, const std::string& key);

// An optional flag (the join flags): on only when the text is exactly "true".
[[nodiscard]] bool read_optional_flag(const Params& params, const std::string& key);

// The value of `key` unchanged (the empty text included), or absent.
[[nodiscard]] std::optional<std::string> read_text(const Params& params, const std::string& key);

// A number as strtod reads it in the C locale, the whole text consumed: decimal, hexadecimal,
// infinity and NaN forms. Empty text, leading white space or trailing characters: absent.
[[nodiscard]] std::optional<double> parse_number(std::string_view text);

// A window address: decimal digits of an unsigned 64-bit integer, optionally after "+"; a "-"
// followed only by zeros reads as 0. Anything else, or a value above 64 bits: absent.
// The caller decides what 0 means.
[[nodiscard]] std::optional<std::uint64_t> parse_window_pointer(std::string_view text);

// The "frames" parameter: the JSON text of an array of camera stage frames; a missing key
// stands for "[]". One unreadable element rejects the list with the reader's description.
[[nodiscard]] std::expected<std::vector<NativeCallCoreCameraStageFrame>, std::string>
read_camera_stage_frames(const Params& params);

}  // namespace lumo::call_core::protocol
