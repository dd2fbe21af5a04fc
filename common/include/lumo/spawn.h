// Starting helper programs from a process full of threads.
//
// Every child is started with posix_spawn (no fork of this process), its standard input on
// /dev/null, and with every descriptor above standard error closed before it runs, so it never
// holds a pipe or socket of ours. Our own pipes are close-on-exec from the moment they exist,
// so a program another thread starts at the same time does not inherit them either. Both calls
// block and belong off the main thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "lumo/result.h"

namespace lumo::spawn {

struct Output {
  // As waitpid(2) gives it.
  int wait_status = 0;
  std::string out;
  std::string err;
  [[nodiscard]] bool exited_zero() const;
};

// Runs argv (argv[0] looked up in PATH when it has no slash) and collects what it prints on
// standard output and standard error. A program still running after `time_limit` is killed and
// the run fails.
Result<Output> run(const std::vector<std::string>& argv, std::chrono::milliseconds time_limit);

// Starts argv in a session of its own with standard output and error on /dev/null, and answers
// its pid once it runs. It is reaped in the background and outlives this process.
Result<pid_t> start_detached(const std::vector<std::string>& argv);

}  // namespace lumo::spawn
