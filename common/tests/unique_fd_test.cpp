/*
 * Tests who closes a descriptor and when, and the helpers that write a whole buffer and read a
 * whole file. It works on real pipes and temporary files, so the kernel's own state is what gets
 * checked.
 */
#include "lumo/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace lumo {
namespace {

// Reading the descriptor flags changes nothing and fails once the number is closed.
bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFdTest, ClosesOnceAndMovesOwnership) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  // The number is kept apart because the objects give it up as ownership moves on.
  const int raw = ends[0];
  {
    UniqueFd first(raw);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), raw);
    UniqueFd third;
    third = std::move(second);
    // Two moves have passed the descriptor along, and neither may have closed it; the end of the
    // scope does.
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));
}

TEST(UniqueFdTest, WritesEverythingThroughAPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  UniqueFd reader(ends[0]);
  UniqueFd writer(ends[1]);
  // One thread writes everything before it reads, so data larger than the pipe would block the
  // write forever.
  const std::string data(40000, 'x');  // below the default pipe capacity of 64 KiB
  ASSERT_TRUE(write_all(writer.get(), data.data(), data.size()));
  // The write end must be closed before the loop below, or read would wait for more data instead
  // of returning 0.
  EXPECT_EQ(writer.close(), 0);
  std::string got;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(reader.get(), buffer, sizeof buffer)) > 0)
    got.append(buffer, static_cast<std::size_t>(n));
  EXPECT_EQ(got, data);
  EXPECT_FALSE(write_all(-1, "a", 1));
}

TEST(UniqueFdTest, ReadsWholeFiles) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("lumo-read-whole-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Larger than one read, with a NUL inside.
  std::string big(40 * 1024, 'x');
  big[7] = '\0';
  struct Case {
    std::string name;
    std::string content;
  };
  for (const auto& [name, content] : {Case{"empty", ""}, Case{"short", "a\nb"}, Case{"big", big}}) {
    const auto file = dir / name;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(write_all(fd, content.data(), content.size()));
    ::close(fd);
    const auto read = read_whole_file(file);
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(*read, content) << name;
  }
  EXPECT_FALSE(read_whole_file(dir / "missing"));
  // A directory has to be refused like a missing file, not read as empty content.
  EXPECT_FALSE(read_whole_file(dir));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lumo
