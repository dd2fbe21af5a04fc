/*
 * Runs a tool through spawn::run and reduces its result to trimmed text, folding a failed run, a
 * non-zero exit and blank output into the same empty answer.
 */
#include "device/command_output.h"

#include "lumo/spawn.h"
#include "lumo/text.h"

namespace lumo::device {

std::optional<std::string> command_output(const std::string& program,
                                          const std::vector<std::string>& args,
                                          std::chrono::milliseconds time_limit) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto ran = spawn::run(argv, time_limit);
  if (!ran || !ran->exited_zero())
    return std::nullopt;
  const std::string decoded = text::utf8_lossy(ran->out);
  // This view points into decoded, hence the copy on return.
  const std::string_view trimmed = text::trim_unicode(decoded);
  if (trimmed.empty())
    return std::nullopt;
  return std::string(trimmed);
}

}  // namespace lumo::device
