// Pictures as data: area-averaged reduction, PNG encoding and the preview data URL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/track.h"

namespace lumo::call_core::media {

// `source` reduced (or copied) to width x height by averaging the pixels each target pixel
// covers. Both sizes at least 1.
[[nodiscard]] VideoFrame resample(const VideoFrame& source, int width, int height);

// The size that fits `size` inside `bounds` keeping its aspect ratio; never larger than
// `size`. Halves round away from zero; at least 1.
[[nodiscard]] VideoDimensions fit_within(VideoDimensions size, VideoDimensions bounds);

// 8-bit RGB PNG of the picture (alpha dropped), or absent when encoding fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_png(const VideoFrame& image);

// RFC 4648 Base64 with padding, no line breaks.
[[nodiscard]] std::string base64(const std::vector<std::uint8_t>& bytes);

// The listing's preview: at most 480 pixels on the longer side, never enlarged, as
// "data:image/png;base64,..."; absent when the image is empty or cannot be encoded.
[[nodiscard]] std::optional<std::string> previewDataUrl(const VideoFrame& image);

// The size a preview of a w x h image gets: s = min(480 / max(w, h), 1), each side w * s
// rounded (halves away from zero), at least 1; absent when a side is not positive.
[[nodiscard]] std::optional<VideoDimensions> preview_size(int width, int height);

}  // namespace lumo::call_core::media
