/*
 * Feeds Pointer::parse sentences that differ from the accepted ones by as little as one byte, and
 * checks that accepted text comes back unchanged.
 */
#include "local-channel/board_pointer.h"

#include <gtest/gtest.h>

namespace local_channel::pointer {
namespace {

std::string plural(std::string_view n) {
  return "Board: " + std::string(n) + " messages wait for you. Read them with board_read.";
}

TEST(Pointer, ExactSentencesOnly) {
  const std::string one = "Board: 1 message waits for you. Read it with board_read.";
  ASSERT_EQ(one.size(), 56u);
  // The last number is 2^64 - 1, the largest a std::uint64_t holds.
  for (const std::string& text : std::vector<std::string>{one, plural("2"), plural("18446744073709551615")}) {
    auto pointer = Pointer::parse(text);
    ASSERT_TRUE(pointer) << text;
    EXPECT_EQ(pointer->text(), text);
  }
  // Among these are the plural with 1, a number one past the 64-bit range, and a plural with
  // nothing between its fixed parts.
  for (const std::string& text : std::vector<std::string>{plural("1"), plural("0"), plural("02"), plural("+2"), plural("2 "), plural(" 2"),
                                  plural("-1"), plural("18446744073709551616"), plural(""), plural("2x"),
                                  one.substr(0, one.size() - 1), std::string()})
    EXPECT_FALSE(Pointer::parse(text)) << text;
}

}  // namespace
}  // namespace local_channel::pointer
