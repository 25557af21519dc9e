#include "native/window-adapter/windows/presentation.h"

#include <gtest/gtest.h>

#include "native/window-adapter/windows/window_summary.h"

namespace adapter {
namespace {

using P = Presentation<int>;
using O = OpenedWindows<int>;

TEST(PresentationTest, Opened) {
  P before{{1}, {}, {}};
  EXPECT_EQ((P{{1, 2}, {}, {2}}.opened(before)), (O{2, false, std::nullopt}));
  EXPECT_EQ((P{{1, 3}, {}, {}}.opened(before)), (O{std::nullopt, false, 3}));
  EXPECT_EQ((P{{1, 2}, {5}, {2}}.opened(before)), std::nullopt);  // a sheet and a modal
  EXPECT_EQ((P{{1, 2, 3}, {}, {}}.opened(before)), std::nullopt);
  EXPECT_EQ((P{{1, 3}, {5}, {}}.opened(before)), (O{5, true, 3}));
  EXPECT_EQ((P{{}, {}, {}}.opened(before)), (O{}));  // a closed window is not reported
}

TEST(PresentationTest, Covers) {
  EXPECT_TRUE((P{{}, {7}, {}}.covers({})));
  EXPECT_FALSE((P{{}, {7}, {}}.covers({{1, std::nullopt}, {7, std::nullopt}})));
  EXPECT_TRUE((P{{}, {}, {9}}.covers({{9, std::nullopt}})));
  EXPECT_FALSE((P{}.covers({})));
}

TEST(PresentationTest, HeadsAndSummaries) {
  Head a, b;
  b.minimized = false;
  EXPECT_NE(a, b);
  Head head;
  head.title = std::string(16384, 'a');
  EXPECT_EQ(WindowSummary::of(head, std::nullopt).title, head.title);
  head.title = std::string(16385, 'a');
  auto row = WindowSummary::of(head, "https://x.test/");
  EXPECT_EQ(row.title, std::nullopt);
  EXPECT_FALSE(row.minimized);
  EXPECT_FALSE(row.main);
  EXPECT_EQ(row.address, "https://x.test/");
}

}  // namespace
}  // namespace adapter
