// JSON form of a configured window.
#include <algorithm>

#include "lumo/framework/context.h"
#include "lumo/record/reader.h"

namespace lumo::framework {

using json = lumo::Json;

namespace {

// One table of the config keys: reading, writing and the known-key check walk it together.
struct BoolField {
  std::string_view key;
  // A pointer to member, so one loop can read or write the field on any WindowConfig.
  bool WindowConfig::*member;
};
struct NumberField {
  std::string_view key;
  // Optional, so that an absent value stays distinct from 0, which is a valid position.
  std::optional<double> WindowConfig::*member;
};

// A flag added here is read, written and accepted as a key with no further code. Its default is
// the one WindowConfig gives the member.
constexpr BoolField kBools[] = {
    {"center", &WindowConfig::center},
    {"create", &WindowConfig::create},
    {"visible", &WindowConfig::visible},
    {"focus", &WindowConfig::focus},
    {"focusable", &WindowConfig::focusable},
    {"resizable", &WindowConfig::resizable},
    {"decorations", &WindowConfig::decorations},
    {"transparent", &WindowConfig::transparent},
    {"alwaysOnTop", &WindowConfig::always_on_top},
    {"alwaysOnBottom", &WindowConfig::always_on_bottom},
    {"skipTaskbar", &WindowConfig::skip_taskbar},
    {"shadow", &WindowConfig::shadow},
    {"acceptFirstMouse", &WindowConfig::accept_first_mouse},
    {"maximizable", &WindowConfig::maximizable},
    {"minimizable", &WindowConfig::minimizable},
    {"closable", &WindowConfig::closable},
    {"fullscreen", &WindowConfig::fullscreen},
    {"maximized", &WindowConfig::maximized},
    {"visibleOnAllWorkspaces", &WindowConfig::visible_on_all_workspaces},
    {"contentProtected", &WindowConfig::content_protected},
    {"dragDropEnabled", &WindowConfig::drag_drop},
    {"allowLinkPreview", &WindowConfig::link_previews},
    {"incognito", &WindowConfig::incognito},
    {"zoomHotkeysEnabled", &WindowConfig::zoom_hotkeys},
    {"autoplay", &WindowConfig::autoplay},
};

constexpr NumberField kOptionalNumbers[] = {
    {"minWidth", &WindowConfig::min_width},
    {"minHeight", &WindowConfig::min_height},
    {"maxWidth", &WindowConfig::max_width},
    {"maxHeight", &WindowConfig::max_height},
    {"x", &WindowConfig::x},
    {"y", &WindowConfig::y},
};

// Keys handled by hand in to_json and window_config_from_json. One that is read there but not
// listed here would be refused as unknown before it is reached.
constexpr std::string_view kOtherKeys[] = {"label", "url", "title", "width", "height", "devtools"};

// Checks that the value is an object and that its keys are known, not that any key is present.
// Keys starting with "$" are skipped as comments.
Result<void> check_keys(const json& value) {
  if (!value.is_object())
    return fail(std::string("window: expected an object"));
  for (const auto& [key, item] : value.items()) {
    if (key.starts_with("$"))
      continue;
    bool known =
        std::find(std::begin(kOtherKeys), std::end(kOtherKeys), key) != std::end(kOtherKeys);
    for (const auto& field : kBools)
      known = known || field.key == key;
    for (const auto& field : kOptionalNumbers)
      known = known || field.key == key;
    if (!known)
      return fail("window: unknown field `" + key + "`");
  }
  return {};
}

// The fallback is used only when the key is absent. A value that cannot be read as T is an error
// naming the key, so a wrong type does not silently become the default. The argument must already
// be known to be an object.
template <class T>
Result<T> read_key(const json& object, std::string_view key, T fallback) {
  const auto found = object.find(key);
  if (found == object.end())
    return fallback;
  auto value = record::read<T>(*found);
  if (!value)
    return fail("field `" + std::string(key) + "`: " + value.error());
  return value;
}

}  // namespace

// Writes flags even at their default value, but leaves optional values out when unset, which is
// how window_config_from_json reads their absence.
void to_json(json& out, const WindowConfig& value) {
  out = json::object();
  out["label"] = value.label;
  out["url"] = value.url;
  out["title"] = value.title;
  out["width"] = value.width;
  out["height"] = value.height;
  for (const auto& field : kOptionalNumbers) {
    // Tests whether a number is present, not whether it is nonzero, so an x of 0 is written.
    if (const auto& number = value.*field.member)
      out[field.key] = *number;
  }
  // Three states: unset is left out, while true and false are both written.
  if (value.devtools)
    out["devtools"] = *value.devtools;
  for (const auto& field : kBools)
    out[field.key] = value.*field.member;
}

// Starts from a default WindowConfig and overwrites what the JSON gives, so defaults live in that
// type alone. The key check comes first because read_key relies on having an object.
Result<WindowConfig> window_config_from_json(const json& value) {
  if (auto keys = check_keys(value); !keys)
    return fail(keys.error());
  WindowConfig out;
  // Read before the other fields so that later errors can name the window.
  auto label = read_key<std::string>(value, "label", {});
  if (!label)
    return fail("window: " + label.error());
  out.label = std::move(*label);
  // A missing label has become an empty one by now, so both cases give the same message.
  if (out.label.empty())
    return fail(std::string("window: missing field `label`"));
  const std::string where = "window `" + out.label + "`: ";
  // Holds a reference to where and is used only within this function.
  auto fail_at = [&](const std::string& error) { return fail(where + error); };

  // The current out.url is the fallback, which at this point is still the default of the type.
  auto url = read_key<std::string>(value, "url", out.url);
  if (!url)
    return fail_at(url.error());
  out.url = std::move(*url);
  auto title = read_key<std::string>(value, "title", {});
  if (!title)
    return fail_at(title.error());
  out.title = std::move(*title);
  auto width = read_key<double>(value, "width", out.width);
  if (!width)
    return fail_at(width.error());
  out.width = *width;
  auto height = read_key<double>(value, "height", out.height);
  if (!height)
    return fail_at(height.error());
  out.height = *height;
  // Read as an optional so that "not given" survives; a plain bool would turn it into false or
  // true.
  auto devtools = read_key<std::optional<bool>>(value, "devtools", std::nullopt);
  if (!devtools)
    return fail_at(devtools.error());
  out.devtools = *devtools;
  for (const auto& field : kOptionalNumbers) {
    auto number = read_key<std::optional<double>>(value, field.key, std::nullopt);
    if (!number)
      return fail_at(number.error());
    out.*field.member = *number;
  }
  // Each flag falls back to the value it already has in out, so a missing key leaves the default
  // alone.
  for (const auto& field : kBools) {
    auto flag = read_key<bool>(value, field.key, out.*field.member);
    if (!flag)
      return fail_at(flag.error());
    out.*field.member = *flag;
  }
  // A position needs both coordinates. An x without a y is refused rather than completed with a
  // guess.
  if (out.x.has_value() != out.y.has_value())
    return fail_at("`x` and `y` are given together or not at all");
  // Checked after reading, so the defaults would be held to the same rule. Zero is refused along
  // with negative sizes.
  if (out.width <= 0 || out.height <= 0)
    return fail_at("width and height must be positive");
  return out;
}

}  // namespace lumo::framework
