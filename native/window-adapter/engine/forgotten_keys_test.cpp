/*
 * Checks that going over the limit drops the oldest key and that inserting a key again does not
 * make it younger.
 */
#include "native/window-adapter/engine/forgotten_keys.h"

#include <gtest/gtest.h>

namespace adapter {
namespace {

TEST(ForgottenKeysTest, KeepsTheLastKeysAndDoesNotRenewAge) {
  ForgottenKeys keys(1024);
  for (int i = 0; i < 1025; ++i) keys.insert("k" + std::to_string(i));
  EXPECT_FALSE(keys.contains("k0"));
  EXPECT_TRUE(keys.contains("k1"));
  EXPECT_TRUE(keys.contains("k1024"));
  EXPECT_EQ(keys.size(), 1024u);

  ForgottenKeys small(2);
  small.insert("a");
  small.insert("b");
  small.insert("a");  // no renewal: "a" is still the oldest
  // The third distinct key exceeds the limit of 2, so the front of the order, "a", goes.
  small.insert("c");
  EXPECT_FALSE(small.contains("a"));
  EXPECT_TRUE(small.contains("b"));
  EXPECT_TRUE(small.contains("c"));
}

}  // namespace
}  // namespace adapter
