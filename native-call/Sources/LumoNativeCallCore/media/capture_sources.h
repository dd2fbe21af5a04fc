// Displays and windows the client can capture for a screen share. On this build the desktop
// they come from is the simulated one (filled by tests); the listing rules are the client's.
#pragma once

#include <cstdint>
#include <mutex>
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
  // Displays: size in pixels.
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

// The listing rule on its own.
[[nodiscard]] std::vector<CapturableSource> capturable_sources_of(
    const std::vector<CapturableSource>& desktop);

// The simulated desktop, and one refusal of the next listing.
void set_simulated_desktop(std::vector<CapturableSource> sources);
void fail_next_source_listing(ClientError error);

}  // namespace lumo::call_core::media
