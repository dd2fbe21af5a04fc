// Test helpers around the GLib default main context, which the tests run on their main thread.
#pragma once

#include <functional>
#include <string>

#include "engine/engine.h"

namespace lumo::call_core::testkit {

// Runs pending main-loop work until nothing is left, after the client thread has delivered
// everything queued so far.
void pump_main_loop();

// Iterates the main loop until `done` holds.
void run_main_loop_until(const std::function<bool()>& done);

// Runs one command through `engine.handle` on this (main) thread and returns the response text.
std::string run_command(engine::NativeCallCoreEngine& engine, const std::string& command_json);

// The same, from a worker thread through the library's execute path, while this thread runs
// the main loop; answers what the worker got back.
std::string execute_from_worker(const char* command_json);

}  // namespace lumo::call_core::testkit
