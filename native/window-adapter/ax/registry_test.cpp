#include "native/window-adapter/ax/registry.h"

#include <gtest/gtest.h>

namespace adapter {
namespace {

using Reg = Registry<int>;
using Anchor = Reg::Anchor;

const Anchor top{{Step<int>{100, std::nullopt}}};
const Anchor elsewhere{{Step<int>{200, std::nullopt}}};

TEST(Registry, KeysCountFromNextAndStayStable) {
  Reg registry;
  EXPECT_EQ(registry.key(1, top, false, false, 0), (Reg::Keyed{"ax-1", false}));
  EXPECT_EQ(registry.key(2, top, false, false, 0), (Reg::Keyed{"ax-2", false}));
  EXPECT_EQ(registry.key(1, top, false, false, 0), (Reg::Keyed{"ax-1", false}));
  EXPECT_EQ(registry.keyOf(2), "ax-2");
  EXPECT_EQ(registry.keyOf(3), std::nullopt);  // never makes a key
  EXPECT_EQ(registry.count(), 2u);
  EXPECT_EQ(registry.next, 3);
}

TEST(Registry, ChangedAnchorMovesOnceAndStampsTheRevision) {
  Reg registry;
  registry.key(1, top, false, false, 1);
  EXPECT_EQ(registry.key(1, elsewhere, false, false, 7), (Reg::Keyed{"ax-1", true}));
  EXPECT_EQ(registry.entry("ax-1")->reanchoredAt, 7u);
  EXPECT_EQ(registry.entry("ax-1")->anchor, elsewhere);
  EXPECT_EQ(registry.key(1, elsewhere, false, false, 9), (Reg::Keyed{"ax-1", false}));
  EXPECT_EQ(registry.entry("ax-1")->reanchoredAt, 7u);
}

TEST(Registry, RowIndexIsPartOfTheAnchor) {
  Reg registry;
  registry.key(1, {{Step<int>{5, 3}}}, false, false, 1);
  EXPECT_TRUE(registry.key(1, {{Step<int>{5, 4}}}, false, false, 2)->moved);
  EXPECT_TRUE(registry.key(1, {{Step<int>{5, std::nullopt}}}, false, false, 3)->moved);
}

TEST(Registry, FullRegistryStillServesAndReanchorsKnownNodes) {
  Reg registry(1, 2);
  registry.key(1, top, false, false, 0);
  registry.key(2, top, false, false, 0);
  EXPECT_EQ(registry.key(3, top, false, false, 0), std::nullopt);
  EXPECT_EQ(registry.next, 3);  // the refused node used no number
  EXPECT_EQ(registry.key(2, elsewhere, false, false, 4), (Reg::Keyed{"ax-2", true}));
  EXPECT_EQ(registry.key(1, top, false, false, 4), (Reg::Keyed{"ax-1", false}));
}

TEST(Registry, ProtectedIsStickyAndInMenuIsFixedAtCreation) {
  Reg registry;
  registry.key(1, top, false, true, 0);
  registry.key(1, top, true, false, 0);
  registry.key(1, top, false, false, 0);
  EXPECT_TRUE(registry.entry("ax-1")->isProtected);
  EXPECT_TRUE(registry.entry("ax-1")->inMenu);
}

TEST(Registry, ReplacementContinuesTheCounterAndReanchorIgnoresUnknownKeys) {
  Reg old;
  for (int node = 1; node <= 5; ++node) old.key(node, top, false, false, 0);
  Reg renewed(old.next);
  EXPECT_EQ(renewed.key(1, top, false, false, 0)->key, "ax-6");

  renewed.reanchor("ax-9", elsewhere, 3);
  EXPECT_EQ(renewed.count(), 1u);
  renewed.reanchor("ax-6", elsewhere, 3);
  EXPECT_EQ(renewed.entry("ax-6")->anchor, elsewhere);
  EXPECT_EQ(renewed.entry("ax-6")->reanchoredAt, 3u);
}

}  // namespace
}  // namespace adapter
