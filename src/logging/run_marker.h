// Whether the previous run ended cleanly: a small file in the log directory says a run is under
// way (its process id and start time); it is written when a run starts and removed when it ends
// cleanly. Finding it at start means the run before died (a crash, a kill, power lost).
//
//   auto marker = logging::RunMarker::start(log_dir, started);
//   if (marker && marker->previous()) ... the previous run did not end cleanly ...
//   marker->end();  // at a clean exit
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lumo/result.h"

namespace lumo::logging {

// The marker's file in the log directory.
inline constexpr std::string_view kRunMarkerFileName = "app.running";

// What the marker of a run says about it.
struct RunRecord {
  pid_t pid = 0;
  // "YYYY-MM-DD HH:MM:SS" (UTC); empty when the file did not say.
  std::string started;

  bool operator==(const RunRecord&) const = default;
};

// "pid=<pid> started=<YYYY-MM-DD HH:MM:SS>\n", and back; a damaged file reads as a run of
// unknown pid and time (it still says the run did not end).
[[nodiscard]] std::string format_run_record(const RunRecord& record);
[[nodiscard]] RunRecord parse_run_record(std::string_view text);

class RunMarker {
 public:
  // Reads the marker an earlier run left (previous()), then writes this run's, whole (a
  // temporary file renamed over it, mode 0600). Fails when it cannot be written.
  static Result<RunMarker> start(const std::filesystem::path& log_dir,
                                 std::chrono::system_clock::time_point now, pid_t pid);

  // The run before this one, when it did not end cleanly.
  [[nodiscard]] const std::optional<RunRecord>& previous() const { return m_previous; }

  // This run ends cleanly: the marker goes. Removing a marker that is gone is no failure.
  Result<void> end() const;

 private:
  RunMarker(std::filesystem::path file, std::optional<RunRecord> previous)
      : m_file(std::move(file)), m_previous(std::move(previous)) {}

  std::filesystem::path m_file;
  std::optional<RunRecord> m_previous;
};

}  // namespace lumo::logging
