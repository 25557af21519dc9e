/*
 * Checks that two desktops made from the same standard scene produce the same 16 bytes, and that
 * the failure switch makes fill return false.
 */
#include "native/platform/sim/desktop.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::sim {
namespace {

TEST(Desktop, RandomIsSeededAndCanFail) {
  Desktop one(Scene::standard()), two(Scene::standard());
  std::uint8_t a[16], b[16];
  ASSERT_TRUE(one.fill(a));
  ASSERT_TRUE(two.fill(b));
  EXPECT_EQ(std::string(a, a + 16), std::string(b, b + 16));
  one.setRandomFails(true);
  EXPECT_FALSE(one.fill(a));
}

}  // namespace
}  // namespace platform::sim
