/*
 * Turns the text values of a command's parameter map into flags, numbers, window addresses and
 * camera stage frames. Unusable input is reported through the return value, as an absent optional,
 * false or an error text. Frames take the longest path: read_text, then the JSON parser, then the
 * strict from_json in records.
 */
#include "protocol/params.h"

#include <locale.h>
#include <clocale>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace lumo::call_core::protocol {
namespace {

// Built on first use and kept for the process, so "1.5" parses alike whatever locale the program
// has set.
locale_t c_locale() {
  static const locale_t kLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return kLocale;
}

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<bool> read_flag(const Params& params, const std::string& key) {
  const auto it = params.find(key);
  if (it == params.end()) {
    return std::nullopt;
  }
  if (it->second == "true") {
    return true;
  }
  if (it->second == "false") {
    return false;
  }
  return std::nullopt;
}

bool read_optional_flag(const Params& params, const std::string& key) {
  const auto it = params.find(key);
  return it != params.end() && it->second == "true";
}

std::optional<std::string> read_text(const Params& params, const std::string& key) {
  const auto it = params.find(key);
  if (it == params.end()) {
    return std::nullopt;
  }
  return it->second;
}

std::optional<double> parse_number(std::string_view text) {
  // strtod skips leading white space and stops at an embedded NUL; both must not count.
  if (text.empty() || is_c_space(text.front())) {
    return std::nullopt;
  }
  const std::string owned(text);
  char* end = nullptr;
  const double value = strtod_l(owned.c_str(), &end, c_locale());
  // Comparing with the full size catches an embedded NUL: for "12\0x" strtod stops after 2
  // characters of 4. Range is not checked, so "1e999" yields infinity.
  if (end != owned.c_str() + owned.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint64_t> parse_window_pointer(std::string_view text) {
  if (!text.empty() && text.front() == '-') {
    const auto rest = text.substr(1);
    // "-00" reads as 0, while "-" and "-1" are absent.
    if (rest.empty() || rest.find_first_not_of('0') != std::string_view::npos) {
      return std::nullopt;
    }
    return 0;
  }
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so value never wraps. After 1844674407370955161 a digit 5 just
    // fits as UINT64_MAX, but for 6 the bound drops to 1844674407370955160 and the text is
    // refused.
    if (value > (UINT64_MAX - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

std::expected<std::vector<NativeCallCoreCameraStageFrame>, std::string> read_camera_stage_frames(
    const Params& params) {
  const auto text = read_text(params, "frames").value_or("[]");
  try {
    const auto json = nlohmann::json::parse(text);
    if (!json.is_array()) {
      return std::unexpected("frames must be a JSON array");
    }
    // Runs from_json on each element; the first throw discards the whole list.
    return json.get<std::vector<NativeCallCoreCameraStageFrame>>();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace lumo::call_core::protocol
