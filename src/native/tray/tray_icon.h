// The tray's image: the application icon compiled into the program, with the unread badge.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "native/tray/tray_badge.h"

namespace lumo::native::tray {

// The application icon as PNG bytes, its 1024 px drawing (compiled in).
[[nodiscard]] std::span<const std::uint8_t> embedded_icon_png();

// Any PNG (grey, RGB, palette, with or without alpha, 1 to 16 bits, interlaced or not) as 8-bit
// RGBA; nothing when the bytes are not a PNG that decodes.
[[nodiscard]] std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png);

// The icon with the badge for `count` when `with_badge` and the count is above 0, otherwise the
// plain icon.
[[nodiscard]] RgbaImage badged_icon(RgbaImage icon, std::uint32_t count, bool with_badge);

// The embedded icon, badged as above; nothing when it cannot be decoded. Each call returns its
// own image. The icon is decoded once per process and kept (4 MiB): the badge changes with every
// unread count, the icon never does, so a second decode would only repeat the first.
[[nodiscard]] std::optional<RgbaImage> tray_icon_image(std::uint32_t count, bool with_badge);

}  // namespace lumo::native::tray
