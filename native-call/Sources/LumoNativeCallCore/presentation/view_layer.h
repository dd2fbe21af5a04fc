// The small view layer the presentation host draws through: a host window given by its
// address, its content view, the web view inside it, and video views laid over that web view.
// The process's layer is GTK's (gtk_view_layer.cpp); tests may use one without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/track.h"

namespace lumo::call_core::presentation {

// A rectangle in some view's space, 64-bit fractions kept.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// A colour with its alpha, channels 0 to 1.
struct Colour {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool operator==(const Colour&) const = default;
};

// The badge views of one camera tile, in the tile's space with its origin at the bottom-left
// corner (a layer drawing from the top converts with y' = h' - y - height).
struct BadgeView {
  Rect frame;
  bool hidden = false;
  Colour background;
  double cornerRadius = 0;
  bool operator==(const BadgeView&) const = default;
};

struct LabelView {
  Rect frame;
  std::string text;
  Colour textColour;
  double fontSize = 12;
  int fontWeight = 400;  // CSS weight: 500 is medium
  bool truncateTail = false;
  bool operator==(const LabelView&) const = default;
};

struct ImageView {
  Rect frame;
  // A symbolic icon of the icon theme; empty: no image.
  std::string iconName;
  std::string description;
  Colour tint;
  bool operator==(const ImageView&) const = default;
};

struct NativeCallCoreCameraOverlayViews {
  BadgeView nameBackground;
  LabelView nameLabel;
  BadgeView recordingBackground;
  LabelView recordingLabel;
  BadgeView microphoneBackground;
  ImageView microphoneIcon;
  BadgeView screenShareBackground;
  ImageView screenShareIcon;
  bool operator==(const NativeCallCoreCameraOverlayViews&) const = default;
};

enum class LayoutMode { fit, fill };

// What a video view looks like apart from its picture.
struct VideoViewStyle {
  LayoutMode layout = LayoutMode::fit;
  double cornerRadius = 0;  // 8 for a camera tile, clipping the video and its badges
};

// A container with its video view: black behind the picture, the picture fitted or filled,
// optionally mirrored, and a tile's badges on top. Frames are in the content view's space.
class VideoView {
 public:
  virtual ~VideoView() = default;
  virtual void set_frame(const Rect& frame) = 0;
  virtual void set_hidden(bool hidden) = 0;
  // Null: none. The view stops drawing a track it no longer has.
  virtual void set_track(std::shared_ptr<media::VideoTrack> track) = 0;
  virtual void set_mirrored(bool mirrored) = 0;
  virtual void set_overlay(const NativeCallCoreCameraOverlayViews& overlay) = 0;
  virtual void remove_from_superview() = 0;
};

// Where the reference view (the web view, or the content view when there is none) lies.
struct ReferenceGeometry {
  Rect boundsInContent;  // its bounds converted into the content view's space
  double boundsHeight = 0;
  bool flipped = true;  // y grows downwards
};

class ContentView {
 public:
  virtual ~ContentView() = default;
  [[nodiscard]] virtual ReferenceGeometry reference() const = 0;
  // A new view, frontmost among the content view's subviews.
  virtual std::shared_ptr<VideoView> add_video_view(const Rect& frame,
                                                    const VideoViewStyle& style) = 0;
  // The address of the window it belongs to.
  [[nodiscard]] virtual std::uint64_t window_address() const = 0;
};

class HostWindow {
 public:
  virtual ~HostWindow() = default;
  // Null when the window has no content view.
  virtual std::shared_ptr<ContentView> content_view() = 0;
  // Runs `done` once when the window is destroyed.
  virtual void on_destroy(std::function<void()> done) = 0;
};

class ViewLayer {
 public:
  virtual ~ViewLayer() = default;
  // The live window at that address, held while the result lives; null when there is none.
  virtual std::shared_ptr<HostWindow> window(std::uint64_t address) = 0;
};

// GTK 3 windows of this process: a GtkWindow whose child is a GtkOverlay (the content view)
// with a pass-through GtkFixed layer for native views over its web view.
[[nodiscard]] std::shared_ptr<ViewLayer> make_gtk_view_layer();

}  // namespace lumo::call_core::presentation
