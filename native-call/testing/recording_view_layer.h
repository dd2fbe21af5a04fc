// Test-only view layer without a display: windows by address, content views with a stated
// geometry, and views that remember what the host set on them, in z-order.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "presentation/view_layer.h"

namespace lumo::call_core::testkit {

class RecordingContentView;

struct RecordedView final : presentation::VideoView {
  presentation::Rect frame;
  presentation::VideoViewStyle style;
  bool hidden = false;
  bool removed = false;
  bool mirrored = false;
  std::shared_ptr<media::VideoTrack> track;
  std::optional<presentation::NativeCallCoreCameraOverlayViews> overlay;
  RecordingContentView* parent = nullptr;

  void set_frame(const presentation::Rect& value) override { frame = value; }
  void set_hidden(bool value) override { hidden = value; }
  void set_track(std::shared_ptr<media::VideoTrack> value) override { track = std::move(value); }
  void set_mirrored(bool value) override { mirrored = value; }
  void set_overlay(const presentation::NativeCallCoreCameraOverlayViews& value) override {
    overlay = value;
  }
  void remove_from_superview() override;
};

class RecordingContentView final : public presentation::ContentView {
 public:
  RecordingContentView(presentation::ReferenceGeometry geometry, std::uint64_t address)
      : geometry_(geometry), m_address(address) {}
  ~RecordingContentView() override {
    for (auto* view : subviews) {
      view->parent = nullptr;
    }
  }

  [[nodiscard]] presentation::ReferenceGeometry reference() const override { return geometry_; }
  std::shared_ptr<presentation::VideoView> add_video_view(
      const presentation::Rect& frame, const presentation::VideoViewStyle& style) override;
  [[nodiscard]] std::uint64_t window_address() const override { return m_address; }

  // Back to front.
  std::vector<RecordedView*> subviews;
  presentation::ReferenceGeometry geometry_;
  int created = 0;

 private:
  std::uint64_t m_address;
};

class RecordingWindow final : public presentation::HostWindow {
 public:
  std::shared_ptr<presentation::ContentView> content_view() override { return content; }
  void on_destroy(std::function<void()> done) override { destroyed.push_back(std::move(done)); }

  std::shared_ptr<RecordingContentView> content;
  std::vector<std::function<void()>> destroyed;
};

class RecordingViewLayer final : public presentation::ViewLayer {
 public:
  // A window at `address`; without a content view when `geometry` is absent.
  std::shared_ptr<RecordingWindow> add_window(
      std::uint64_t address, std::optional<presentation::ReferenceGeometry> geometry);
  // Runs the window's destroy handlers and forgets it.
  void destroy_window(std::uint64_t address);

  std::shared_ptr<presentation::HostWindow> window(std::uint64_t address) override;

 private:
  std::map<std::uint64_t, std::shared_ptr<RecordingWindow>> m_windows;
};

}  // namespace lumo::call_core::testkit
