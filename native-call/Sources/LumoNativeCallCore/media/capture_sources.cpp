#include "media/capture_sources.h"

#include <algorithm>
#include <utility>

#include "media/client_queue.h"

namespace lumo::call_core::media {
namespace {

struct Desktop {
  std::mutex mutex;
  std::vector<CapturableSource> sources;
  std::optional<ClientError> refuseNext;
};

Desktop& desktop() {
  static auto* instance = new Desktop();
  return *instance;
}

// UTF-8 byte order is the order of Unicode scalar values.
bool owner_less(const CapturableSource& a, const CapturableSource& b) {
  return a.ownerName.value_or("") < b.ownerName.value_or("");
}

}  // namespace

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
    std::vector<CapturableSource> all;
    {
      auto& state = desktop();
      std::lock_guard lock(state.mutex);
      if (state.refuseNext) {
        auto error = *std::exchange(state.refuseNext, std::nullopt);
        done(std::unexpected(std::move(error)));
        return;
      }
      all = state.sources;
    }
    done(capturable_sources_of(all));
  });
}

void set_simulated_desktop(std::vector<CapturableSource> sources) {
  auto& state = desktop();
  std::lock_guard lock(state.mutex);
  state.sources = std::move(sources);
}

void fail_next_source_listing(ClientError error) {
  auto& state = desktop();
  std::lock_guard lock(state.mutex);
  state.refuseNext = std::move(error);
}

}  // namespace lumo::call_core::media
