/*
 * Follows open descriptors through moves, a release and resets, and asks the kernel at the main
 * steps whether they are still open.
 */
#include "posix/unique_fd.h"

#include <fcntl.h>

#include <gtest/gtest.h>

namespace {

// F_GETFD changes nothing and fails on a number that names no open descriptor.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesOnceWhateverMovesItAround) {
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    posix::UniqueFd first(raw);
    posix::UniqueFd second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);
    posix::UniqueFd third;
    third = std::move(second);
    third = std::move(third);  // a self-move keeps it
    EXPECT_TRUE(is_open(raw));
    EXPECT_EQ(third.get(), raw);
  }
  EXPECT_FALSE(is_open(raw));

  posix::UniqueFd kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int given = kept.release();
  EXPECT_FALSE(kept);
  EXPECT_TRUE(is_open(given));
  kept.reset(given);
  kept.reset();
  EXPECT_FALSE(is_open(given));
}

}  // namespace
