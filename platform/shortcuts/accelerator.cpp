/*
 * Turns an accelerator text into modifier bits and one GDK key value. parse_accelerator splits the
 * text at each +, takes the last part as the key and looks up the parts before it among the
 * modifier names. key_value tries the named keys, then F1 to F12, then a single character, so a
 * lone f is still a letter. Names are compared whole and without regard to case.
 */
#include "platform/shortcuts/accelerator.h"

#include <fmt/format.h>
#include <gdk/gdk.h>
#include <glib.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "lumo/text.h"

namespace lumo::platform::shortcuts {
namespace {

// Equal sizes are checked first, as a string_view need not have a closing NUL for the comparison
// to stop at.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

struct Name {
  std::string_view name;
  std::uint32_t value;
};

constexpr std::array kModifiers = {
    Name{"ctrl", kControl},      Name{"control", kControl}, Name{"commandorcontrol", kControl},
    Name{"cmdorctrl", kControl}, Name{"alt", kAlt},         Name{"option", kAlt},
    Name{"shift", kShift},       Name{"super", kSuper},     Name{"meta", kSuper},
    Name{"command", kSuper},     Name{"cmd", kSuper},
};

constexpr std::array kNamedKeys = {
    Name{"enter", GDK_KEY_Return},
    Name{"tab", GDK_KEY_Tab},
    Name{"space", GDK_KEY_space},
    Name{"escape", GDK_KEY_Escape},
    Name{"backspace", GDK_KEY_BackSpace},
    Name{"delete", GDK_KEY_Delete},
    Name{"insert", GDK_KEY_Insert},
    Name{"home", GDK_KEY_Home},
    Name{"end", GDK_KEY_End},
    Name{"pageup", GDK_KEY_Page_Up},
    Name{"pagedown", GDK_KEY_Page_Down},
    Name{"arrowup", GDK_KEY_Up},
    Name{"arrowdown", GDK_KEY_Down},
    Name{"arrowleft", GDK_KEY_Left},
    Name{"arrowright", GDK_KEY_Right},
};

std::optional<std::uint32_t> find_name(std::string_view text, const auto& names) {
  for (const auto& entry : names) {
    if (equals_ignoring_case(text, entry.name))
      return entry.value;
  }
  return std::nullopt;
}

// F12 gives 1 * 10 + 2 = 12 and so GDK_KEY_F1 + 11, the function keys having consecutive values.
// F0, F01 and F13 are refused.
std::optional<std::uint32_t> function_key(std::string_view text) {
  if (text.size() < 2 || text.size() > 3 || (text[0] != 'F' && text[0] != 'f'))
    return std::nullopt;
  unsigned number = 0;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9')
      return std::nullopt;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (text[1] == '0' || number < 1 || number > 12)
    return std::nullopt;
  return GDK_KEY_F1 + (number - 1);
}

// One printable character, as the key that types it.
std::optional<std::uint32_t> character_key(std::string_view text) {
  std::size_t offset = 0;
  const auto code_point = text::next_code_point(text, offset);
  // offset must reach the end, or the text holds more than one code point. isgraph refuses blanks,
  // so a space key has to be written Space.
  if (!code_point || offset != text.size() || !g_unichar_isgraph(*code_point))
    return std::nullopt;
  // S and s give the same key value; Shift is set here only by its name.
  return gdk_keyval_to_lower(gdk_unicode_to_keyval(*code_point));
}

std::optional<std::uint32_t> key_value(std::string_view text) {
  if (auto named = find_name(text, kNamedKeys))
    return named;
  if (auto function = function_key(text))
    return function;
  return character_key(text);
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  std::vector<std::string_view> parts;
  std::string_view rest = text;
  while (true) {
    const auto plus = rest.find('+');
    if (plus == std::string_view::npos) {
      parts.push_back(rest);
      break;
    }
    parts.push_back(rest.substr(0, plus));
    rest.remove_prefix(plus + 1);
  }
  // "Ctrl++": the key is the "+" after the last separator.
  if (parts.size() >= 3 && parts.back().empty() && parts[parts.size() - 2].empty()) {
    // Ctrl++ splits into Ctrl, empty, empty and becomes Ctrl and +. Ctrl+ has just two parts and
    // fails below for want of a key.
    parts.pop_back();
    parts.back() = "+";
  } else if (text == "+") {
    parts = {"+"};
  }

  const std::string_view key = parts.back();
  if (key.empty())
    return fail(fmt::format("shortcut `{}` has no key", text));
  Accelerator accelerator;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto modifier = find_name(parts[i], kModifiers);
    if (!modifier)
      return fail(fmt::format("unknown modifier `{}` in shortcut `{}`", parts[i], text));
    // Bits are or-ed in, so Ctrl+Control+A equals Ctrl+A.
    accelerator.modifiers |= *modifier;
  }
  // A text made of modifiers alone, such as Ctrl+Alt, is reported as lacking a key instead of
  // having an unknown one.
  if (find_name(key, kModifiers))
    return fail(fmt::format("shortcut `{}` has no key", text));
  const auto value = key_value(key);
  if (!value)
    return fail(fmt::format("unknown key `{}` in shortcut `{}`", key, text));
  accelerator.keyval = *value;
  return accelerator;
}

}  // namespace lumo::platform::shortcuts
