/*
 * Brings events to a page as scripts or as batched answers to its waiting call. The entry holds
 * the state: event_channel picks the way, queued_events is a comma-separated run of JSON texts
 * without brackets, and flush answers once both a waiter and events are there.
 */
#include "ipc/event_channel.h"

#include <utility>

#include "app_core.h"
#include "ipc/webview_host.h"

namespace lumo::framework::ipc {
namespace {

// Hands the kept events to the waiting call: the JSON text of [event, payload, …].
void flush(WebviewEntry& entry) {
  if (!entry.event_waiter || entry.queued_events.empty())
    return;
  std::string batch = "[" + std::move(entry.queued_events) + "]";
  entry.queued_events.clear();
  // Taken out before resolving, so a call that starts waiting during the answer is not cleared
  // with this one.
  const Resolver waiter = std::move(*entry.event_waiter);
  entry.event_waiter.reset();
  waiter.resolve(Json(std::move(batch)));
}

}  // namespace

void deliver_event(WebviewHost& host, WebviewEntry& entry, std::string_view event_json,
                   std::string_view payload_json, const std::function<std::string()>& script) {
  if (!entry.event_channel) {
    host.run_script(entry, script());
    return;
  }
  // Events "a" with 1 and "b" with 2 queue as "a",1,"b",2.
  if (!entry.queued_events.empty())
    entry.queued_events += ',';
  entry.queued_events += event_json;
  entry.queued_events += ',';
  entry.queued_events += payload_json;
  flush(entry);
}

void await_events(WebviewEntry& entry, Resolver resolver) {
  if (entry.event_waiter)
    entry.event_waiter->resolve(Json("[]"));
  entry.event_channel = true;
  entry.event_waiter = std::move(resolver);
  flush(entry);
}

void reset_event_channel(WebviewEntry& entry) {
  entry.event_channel = false;
  entry.event_waiter.reset();
  entry.queued_events.clear();
}

}  // namespace lumo::framework::ipc
