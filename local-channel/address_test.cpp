/*
 * Checks that the socket path is built from a home folder with its length limit kept, and that two
 * socket helpers answer as the channel's callers rely on. The helpers run against real pipes and
 * socket pairs of this process, so no desktop app is needed. The readiness test is one sequence in
 * which each step leaves the descriptors in the state the next one expects.
 */
#include "local-channel/address.h"
#include "local-channel/unix.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace local_channel {
namespace {

using address::Address;

TEST(Address, ForHome) {
  auto made = Address::for_home("/Users/someone");
  ASSERT_TRUE(std::holds_alternative<Address>(made));
  const auto& path = std::get<Address>(made).path();
  EXPECT_EQ(path, "/Users/someone/Library/Application Support/dev.quorvandel.desktop/channel/s");
  // 14 bytes of home plus the 61 that are added.
  EXPECT_EQ(path.size(), 75u);
  EXPECT_EQ(std::get<Address>(Address::for_home("/Users/someone/")), std::get<Address>(made));
}

TEST(Address, LengthLimitIsInclusive) {
  // The joined path adds 61 bytes to the home folder.
  const std::string home42 = "/" + std::string(41, 'h');
  auto exact = Address::for_home(home42);
  ASSERT_TRUE(std::holds_alternative<Address>(exact));
  EXPECT_EQ(std::get<Address>(exact).path().size(), 103u);
  auto over = Address::for_home(home42 + "h");
  ASSERT_TRUE(std::holds_alternative<Address::TooLong>(over));
  EXPECT_EQ(std::get<Address::TooLong>(over).length, 104u);
  EXPECT_EQ(std::get<Address::TooLong>(over).limit, 103u);
}

TEST(ListenerUser, ReportsThePeer) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  auto user = platform::unix::listener_user(pair[0]);
  ASSERT_TRUE(std::holds_alternative<uid_t>(user));
  EXPECT_EQ(std::get<uid_t>(user), ::geteuid());
  ::close(pair[0]);
  ::close(pair[1]);
  // The number is still in pair[0] but names no open descriptor, so the answer is an error code,
  // not a user.
  EXPECT_TRUE(std::holds_alternative<std::error_code>(platform::unix::listener_user(pair[0])));
}

TEST(Readable, WakeWinsHangUpIsReadyBadInputFails) {
  using platform::unix::Readable;
  using platform::unix::readable;
  int input[2], wake[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, wake), 0);
  ASSERT_EQ(::write(input[1], "x", 1), 1);
  ASSERT_EQ(::write(wake[1], "w", 1), 1);
  // Both descriptors hold a byte here, so this shows which one wins.
  EXPECT_EQ(readable(input[0], wake[0]), Readable::stop);
  char c;
  ASSERT_EQ(::read(wake[0], &c, 1), 1);
  EXPECT_EQ(readable(input[0], wake[0]), Readable::ready);
  // Empties the pipe, so that only the closed write end can make the next call ready.
  ASSERT_EQ(::read(input[0], &c, 1), 1);
  ::close(input[1]);
  EXPECT_EQ(readable(input[0], wake[0]), Readable::ready);  // the caller's read sees the end
  ::close(input[0]);
  EXPECT_EQ(readable(input[0], wake[0]), Readable::failed);
  ::close(wake[0]);
  ::close(wake[1]);
}

}  // namespace
}  // namespace local_channel
