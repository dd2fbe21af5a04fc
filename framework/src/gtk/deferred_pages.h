// Pages of windows created hidden at start wait until a window shown at start has drawn a frame
// of its loaded page: their web processes, loads and scripts do not compete with the page the
// user is waiting for. A hidden window shown before that gets its page at once. An application
// whose page reports its first screen (App::first_screen_reported) holds them until that report
// instead, or until the fallback time from the start.
#pragma once

#include <string>

#include "app_core.h"

namespace lumo::framework::gtk {

// From now on, until the web view `watched` has drawn a frame after its first load finished
// (or is gone), `hold_page` keeps the pages of hidden windows back. Holds nothing when there is
// no such web view.
void hold_hidden_pages_until_first_frame(AppCore& core, const std::string& watched);

// Keeps `url` back for the hidden window `window` while pages are held (answers true); answers
// false when the caller loads it now.
bool hold_page(AppCore& core, const WindowEntry& window, const std::string& url);

// Runs `task` once the first screen is drawn (at once when it is), reporting its failure as a
// failed setup step (see AppHandle::after_first_screen).
void after_first_screen(AppCore& core, std::function<Result<void>()> task);
// The first screen is drawn: the held pages load and the after_first_screen tasks run, once.
void finish_first_screen(AppCore& core);

}  // namespace lumo::framework::gtk
