// Displays and windows the client can capture for a screen share, as the desktop (media/desktop.h)
// reports them, and the client's listing rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/media_types.h"

namespace lumo::call_core::media {

enum class CapturableSourceKind { display, window };

struct CapturableSource {
  CapturableSourceKind kind = CapturableSourceKind::display;
  // Display id, or the window's number in the window server.
  std::uint32_t id = 0;
  // Displays: place on the X screen and size, in pixels.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // Windows.
  std::optional<std::string> title;
  std::optional<std::string> ownerName;  // absent: no owning application
  bool onScreen = true;
  int layer = 0;
  double frameWidth = 0;
  double frameHeight = 0;
  bool operator==(const CapturableSource&) const = default;
};

// Every display, in the desktop's order; then the on-screen windows that have an owning
// application, lie at layer 0 and are at least 100 x 100 points, stably sorted by owner name
// (by Unicode scalar values). Answers on the client's thread.
void list_capturable_sources(Completion<std::vector<CapturableSource>> done);

// A listed source with the preview of what it shows (absent when no picture could be made).
struct ListedSource {
  CapturableSource source;
  std::optional<std::string> previewUrl;
};

// The listing, each source with its preview, made on the client's thread.
void list_capturable_sources_with_previews(Completion<std::vector<ListedSource>> done);

// The listing rule on its own.
[[nodiscard]] std::vector<CapturableSource> capturable_sources_of(
    const std::vector<CapturableSource>& desktop);

}  // namespace lumo::call_core::media
