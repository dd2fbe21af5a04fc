/*
 * Records views and windows in memory for tests to inspect. Content views list their subviews as
 * raw pointers, and each view takes itself off that list when removed or released.
 */
#include "recording_view_layer.h"

#include <algorithm>

namespace lumo::call_core::testkit {

void RecordedView::remove_from_superview() {
  removed = true;
  if (parent != nullptr) {
    std::erase(parent->subviews, this);
    // Makes a second call harmless, as when the deleter runs after an explicit removal.
    parent = nullptr;
  }
}

std::shared_ptr<presentation::VideoView> RecordingContentView::add_video_view(
    const presentation::Rect& frame, const presentation::VideoViewStyle& style) {
  // The custom deleter unlinks the view first, so subviews keeps no dangling pointer.
  auto view = std::shared_ptr<RecordedView>(new RecordedView(), [](RecordedView* v) {
    v->remove_from_superview();
    delete v;
  });
  view->frame = frame;
  view->style = style;
  view->parent = this;
  subviews.push_back(view.get());
  ++created;
  return view;
}

std::shared_ptr<RecordingWindow> RecordingViewLayer::add_window(
    std::uint64_t address, std::optional<presentation::ReferenceGeometry> geometry) {
  auto window = std::make_shared<RecordingWindow>();
  if (geometry) {
    window->content = std::make_shared<RecordingContentView>(*geometry, address);
  }
  m_windows[address] = window;
  return window;
}

void RecordingViewLayer::destroy_window(std::uint64_t address) {
  const auto it = m_windows.find(address);
  if (it == m_windows.end()) {
    return;
  }
  auto window = it->second;
  // Erased before the callbacks run, so a lookup from inside one already finds no window.
  m_windows.erase(it);
  for (const auto& done : window->destroyed) {
    done();
  }
}

std::shared_ptr<presentation::HostWindow> RecordingViewLayer::window(std::uint64_t address) {
  const auto it = m_windows.find(address);
  return it == m_windows.end() ? nullptr : it->second;
}

}  // namespace lumo::call_core::testkit
