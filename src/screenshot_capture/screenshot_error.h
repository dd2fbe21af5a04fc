// The error of the capture, crop and encode steps: one of six kinds, two with a detail text.
#pragma once

#include <string>

namespace lumo::screenshot_capture {

struct ScreenshotError {
  // Declaration order is part of the contract (the kinds' codes follow it).
  enum class Kind {
    PermissionDenied,
    DisplayNotFound,
    InvalidRect,
    CaptureFailed,
    EncodeFailed,
    UnsupportedPlatform
  };

  Kind kind = Kind::CaptureFailed;
  std::string detail;  // for CaptureFailed and EncodeFailed only

  static ScreenshotError capture_failed(std::string detail) {
    return {Kind::CaptureFailed, std::move(detail)};
  }
  static ScreenshotError encode_failed(std::string detail) {
    return {Kind::EncodeFailed, std::move(detail)};
  }

  // "permissionDenied", "displayNotFound", "invalidRect", "captureFailed", "encodeFailed",
  // "unsupportedPlatform".
  [[nodiscard]] std::string code() const;
  // The code, and for the two kinds with a detail "captureFailed: <detail>".
  [[nodiscard]] std::string display_text() const;

  bool operator==(const ScreenshotError&) const = default;
};

inline std::string ScreenshotError::code() const {
  switch (kind) {
    case Kind::PermissionDenied:
      return "permissionDenied";
    case Kind::DisplayNotFound:
      return "displayNotFound";
    case Kind::InvalidRect:
      return "invalidRect";
    case Kind::CaptureFailed:
      return "captureFailed";
    case Kind::EncodeFailed:
      return "encodeFailed";
    case Kind::UnsupportedPlatform:
      return "unsupportedPlatform";
  }
  return "captureFailed";
}

inline std::string ScreenshotError::display_text() const {
  if (kind == Kind::CaptureFailed || kind == Kind::EncodeFailed)
    return code() + ": " + detail;
  return code();
}

}  // namespace lumo::screenshot_capture
