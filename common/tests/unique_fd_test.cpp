#include "lumo/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

namespace lumo {
namespace {

bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFdTest, ClosesOnceAndMovesOwnership) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  const int raw = ends[0];
  {
    UniqueFd first(raw);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), raw);
    UniqueFd third;
    third = std::move(second);
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));
}

TEST(UniqueFdTest, WritesEverythingThroughAPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  UniqueFd reader(ends[0]);
  UniqueFd writer(ends[1]);
  const std::string data(40000, 'x');  // below the default pipe capacity of 64 KiB
  ASSERT_TRUE(write_all(writer.get(), data.data(), data.size()));
  EXPECT_EQ(writer.close(), 0);
  std::string got;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(reader.get(), buffer, sizeof buffer)) > 0)
    got.append(buffer, static_cast<std::size_t>(n));
  EXPECT_EQ(got, data);
  EXPECT_FALSE(write_all(-1, "a", 1));
}

}  // namespace
}  // namespace lumo
