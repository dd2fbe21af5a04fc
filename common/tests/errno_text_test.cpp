/*
 * Compares the texts for four common error numbers and one unassigned number with the English
 * messages glibc gives.
 */
#include "lumo/errno_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace lumo {
namespace {

TEST(ErrnoTextTest, SaysWhatTheCLibrarySays) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {ENOENT, "No such file or directory"},
      {EACCES, "Permission denied"},
      {EISDIR, "Is a directory"},
      {ENOSPC, "No space left on device"},
      {987654, "Unknown error 987654"},
  };
  for (const auto& c : cases) {
    // All cases share one expectation line, so the trace tells which code failed.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(errno_text(c.code), c.text);
  }
}

}  // namespace
}  // namespace lumo
