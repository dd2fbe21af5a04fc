// How events reach a page: as scripts run in its top document, until that document starts
// waiting on "plugin:event|next"; from then on each event goes into the answer of the call it
// keeps waiting, which spares the page a script to compile per event. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "lumo/framework/invoke.h"

namespace lumo::framework {
struct WebviewEntry;
}  // namespace lumo::framework

namespace lumo::framework::ipc {

class WebviewHost;

// One event, `event_json` and `payload_json` being JSON texts. `script` makes the script that
// delivers it when the page takes its events that way (built only then).
void deliver_event(WebviewHost& host, WebviewEntry& entry, std::string_view event_json,
                   std::string_view payload_json, const std::function<std::string()>& script);

// The top document's waiting call: answered at once with the events kept for it, or when the
// next one comes. A call still waiting is answered with an empty list first.
void await_events(WebviewEntry& entry, Resolver resolver);

// A new document: the old one's waiting call and kept events go with it.
void reset_event_channel(WebviewEntry& entry);

}  // namespace lumo::framework::ipc
