/*
 * Turns the desktop's raw list of sources into the one offered for sharing. Both listing calls
 * post their work to the client's queue, pass a failed desktop listing on to `done`, and otherwise
 * apply `capturable_sources_of`; one of them also makes a preview of each source that remains.
 */
#include "media/capture_sources.h"

#include <algorithm>
#include <utility>

#include "media/client_queue.h"
#include "media/desktop.h"
#include "media/image.h"

namespace lumo::call_core::media {
namespace {

// UTF-8 byte order is the order of Unicode scalar values.
bool owner_less(const CapturableSource& a, const CapturableSource& b) {
  return a.ownerName.value_or("") < b.ownerName.value_or("");
}

}  // namespace

// Displays skip the window filter and keep their order. The stable sort keeps windows of one owner
// in desktop order: owners Zed, app, Zed come out as Zed, Zed, app, since capitals sort before
// small letters.
std::vector<CapturableSource> capturable_sources_of(const std::vector<CapturableSource>& all) {
  std::vector<CapturableSource> displays;
  std::vector<CapturableSource> windows;
  for (const auto& source : all) {
    if (source.kind == CapturableSourceKind::display) {
      displays.push_back(source);
    } else if (source.onScreen && source.ownerName && source.layer == 0 &&
               source.frameWidth >= 100 && source.frameHeight >= 100) {
      windows.push_back(source);
    }
  }
  std::ranges::stable_sort(windows, owner_less);
  displays.insert(displays.end(), windows.begin(), windows.end());
  return displays;
}

void list_capturable_sources(Completion<std::vector<CapturableSource>> done) {
  ClientQueue::shared().post([done = std::move(done)] {
    auto all = Desktop::current().list_sources();
    if (!all) {
      done(std::unexpected(all.error()));
      return;
    }
    done(capturable_sources_of(*all));
  });
}

void list_capturable_sources_with_previews(Completion<std::vector<ListedSource>> done) {
  ClientQueue::shared().post([done = std::move(done)] {
    auto& desktop = Desktop::current();
    auto all = desktop.list_sources();
    if (!all) {
      done(std::unexpected(all.error()));
      return;
    }
    std::vector<ListedSource> listed;
    for (auto& source : capturable_sources_of(*all)) {
      // The picture is taken before `source` is moved into the result. Without a picture the
      // source is still listed, with no preview.
      const auto image = desktop.capture_image(source);
      auto preview = image ? previewDataUrl(*image) : std::nullopt;
      listed.push_back({std::move(source), std::move(preview)});
    }
    done(std::move(listed));
  });
}

}  // namespace lumo::call_core::media
