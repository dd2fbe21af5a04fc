/*
 * Turns a JSON object into a `ChildWebviewConfig`. Each known key is read into its field by
 * `read_into`, which leaves the default in place when the key is absent or null; the required
 * fields and the size are checked afterwards.
 */
#include "lumo/framework/child_webview.h"

#include "lumo/record/reader.h"

namespace lumo::framework {
namespace {

template <class T>
Result<void> read_into(const lumo::Json& options, const char* key, T& out) {
  const auto found = options.find(key);
  if (found == options.end() || found->is_null())
    return ok();
  auto value = record::read<T>(*found);
  // The reader's message gets the key in front, so a bad "x" is reported as "field `x`: ...".
  if (!value)
    return fail(std::string("field `") + key + "`: " + value.error());
  out = std::move(*value);
  return ok();
}

}  // namespace

Result<ChildWebviewConfig> child_webview_config_from_json(const lumo::Json& options) {
  if (!options.is_object())
    return fail(record::invalid_type(options, "webview options"));
  ChildWebviewConfig config;
  // The braced list runs all the reads, in the order written, before the loop looks at the first
  // result. With several bad fields, the earliest in the list is the one reported.
  for (auto done :
       {read_into(options, "label", config.label), read_into(options, "url", config.url),
        read_into(options, "x", config.x), read_into(options, "y", config.y),
        read_into(options, "width", config.width), read_into(options, "height", config.height),
        read_into(options, "focus", config.focus),
        read_into(options, "transparent", config.transparent),
        read_into(options, "devtools", config.devtools),
        read_into(options, "zoomHotkeysEnabled", config.zoom_hotkeys)}) {
    if (!done)
      return fail(done.error());
  }
  // An absent, null or empty label all end up here, since `read_into` accepts the first two
  // silently.
  if (config.label.empty())
    return fail(record::missing_field("label"));
  if (config.url.empty())
    return fail(record::missing_field("url"));
  // Zero is accepted; placing the view later raises it to one pixel.
  if (config.width < 0 || config.height < 0)
    return fail(std::string("a webview size cannot be negative"));
  return config;
}

}  // namespace lumo::framework
