// Running one system tool and taking what it prints.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lumo::device {

// How long one tool may run before it is killed and counts as having failed.
inline constexpr std::chrono::milliseconds kToolTimeLimit{2000};

// Runs `program` (looked up in PATH) with `args`, without a shell, standard input on /dev/null.
// Answers its standard output, decoded as UTF-8 (invalid sequences become
// U+FFFD) and trimmed, or nothing when it cannot be started, does not exit with status 0 within
// `time_limit`, or prints only white space.
std::optional<std::string> command_output(const std::string& program,
                                          const std::vector<std::string>& args,
                                          std::chrono::milliseconds time_limit = kToolTimeLimit);

}  // namespace lumo::device
