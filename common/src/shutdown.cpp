/*
 * Keeps one process-wide atomic flag; its release store and acquire load make writes done before a
 * request visible to the thread that sees it.
 */
#include "lumo/shutdown.h"

#include <atomic>

namespace lumo::shutdown {
namespace {

std::atomic<bool> g_requested{false};

}  // namespace

void request() {
  g_requested.store(true, std::memory_order_release);
}

bool requested() {
  return g_requested.load(std::memory_order_acquire);
}

void reset() {
  g_requested.store(false, std::memory_order_release);
}

}  // namespace lumo::shutdown
