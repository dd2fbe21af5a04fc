// Images on the system clipboard (GtkClipboard, CLIPBOARD selection), moved as Base64 PNG.
//
// A write decodes on the calling thread and sets the clipboard on the GTK main thread; a read asks
// the clipboard on the main thread, whose bytes arrive through GTK's callbacks, and decodes and
// encodes them on the blocking pool. No thread waits for another. Dimensions are checked before
// any pixel buffer is allocated, in both directions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lumo/framework/app_handle.h"
#include "lumo/result.h"
#include "screenshot/screenshot_records.h"
#include "screenshot_capture/rgba_image.h"

namespace lumo::screenshot {

// PNG, JPEG, TIFF (any format GdkPixbuf reads), recognised by content, to 8-bit RGBA. Images
// over 2^26 pixels fail with "image is too large: {w}x{h} pixels (at most 67108864)".
[[nodiscard]] Result<screenshot_capture::RgbaImage> decode_image(std::string_view bytes);

// GTK main thread: replaces the clipboard's contents with the image.
Result<void> set_clipboard_image(const screenshot_capture::RgbaImage& image);

// GTK main thread: asks the clipboard for an image target; `done` runs later on the main
// thread with the target's encoded bytes, or nothing when the clipboard holds no image.
void request_clipboard_image_bytes(std::function<void(Result<std::optional<std::string>>)> done);

// The bodies of "write_image_clipboard" and "read_image_clipboard", called off the main thread.
// Each returns at once and runs `done` once with the outcome, later and from another thread
// unless it failed before reaching the main loop. A closure the stopping loop drops takes `done`
// with it unrun.
void write_image_clipboard(const framework::AppHandle& app,
                           const std::optional<std::string>& image_base64,
                           std::function<void(Result<void>)> done);
using ClipboardRead = Result<std::optional<ClipboardImagePayload>>;
void read_image_clipboard(const framework::AppHandle& app, std::function<void(ClipboardRead)> done);

}  // namespace lumo::screenshot
