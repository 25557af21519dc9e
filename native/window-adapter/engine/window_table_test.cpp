#include "native/window-adapter/engine/window_table.h"

#include <gtest/gtest.h>

#include <string>

namespace adapter {
namespace {

enum class Why { deadline };
using Table = WindowTable<int, int, std::string, Why>;

Table::Scan incomplete() {
  Table::Scan scan;
  scan.missing = Why::deadline;
  return scan;
}

TEST(WindowTableTest, TicketsAndStaleResults) {
  Table table;
  EXPECT_FALSE(table.begin(1, 0));
  table.add(1);
  auto ticket = table.begin(1, 0);
  ASSERT_TRUE(ticket);
  EXPECT_FALSE(table.begin(1, 0));  // busy
  table.page(1)->rows[5] = "old";
  table.changed(1);
  Table::Scan scan;
  scan.rows[5] = "new";
  EXPECT_FALSE(table.finish(1, *ticket, scan, 0));
  EXPECT_FALSE(table.page(1)->busy);
  EXPECT_EQ(table.page(1)->rows[5], "old");
  EXPECT_TRUE(table.begin(1, 0));  // due at once again

  // The app quits and comes back: the old ticket cannot touch the new page.
  Table other;
  other.add(2);
  auto before = other.begin(2, 0);
  other.quit(2);
  other.add(2);
  EXPECT_FALSE(other.finish(2, *before, scan, 0));
  EXPECT_TRUE(other.page(2)->rows.empty());
}

TEST(WindowTableTest, MergeRemovesBeforeAddingAndSchedules) {
  Table table;
  table.add(1);
  table.page(1)->rows = {{1, "a"}, {2, "b"}, {3, "c"}};
  auto ticket = table.begin(1, 10);
  Table::Scan scan;
  scan.rows = {{2, "B"}, {4, "d"}};
  scan.gone = {2, 1};
  EXPECT_TRUE(table.finish(1, *ticket, scan, 10));
  auto p = table.page(1);
  EXPECT_EQ(p->rows, (std::unordered_map<int, std::string>{{2, "B"}, {3, "c"}, {4, "d"}}));
  EXPECT_TRUE(p->complete);
  EXPECT_EQ(p->nextScan, 25);
  EXPECT_FALSE(table.begin(1, 24.9));
}

TEST(WindowTableTest, BackoffDoublesToItsCeilingAndChangesDoNotShortenIt) {
  Table table;
  table.add(1);
  double now = 0;
  for (double expected : {0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) {
    auto ticket = table.begin(1, now);
    ASSERT_TRUE(ticket);
    EXPECT_TRUE(table.finish(1, *ticket, incomplete(), now));
    EXPECT_EQ(table.page(1)->backoff, expected);
    now = table.page(1)->nextScan;
  }
  table.changed(1);
  EXPECT_EQ(table.page(1)->nextScan, now);
  auto ticket = table.begin(1, now);
  EXPECT_TRUE(table.finish(1, *ticket, Table::Scan{}, now));
  EXPECT_EQ(table.page(1)->backoff, 0);
  table.changed(1);
  EXPECT_EQ(table.page(1)->nextScan, 0);
}

TEST(WindowTableTest, PartialHideAllCheck) {
  Table table;
  EXPECT_TRUE(table.partial());
  table.surveyed = true;
  EXPECT_FALSE(table.partial());
  table.add(1);
  EXPECT_TRUE(table.partial());
  auto ticket = table.begin(1, 0);
  Table::Scan scan;
  scan.rows = {{1, "a"}, {2, "b"}};
  table.finish(1, *ticket, scan, 0);
  EXPECT_FALSE(table.partial());
  table.check(1, 1, [](const std::string& row) { return row == "a"; });
  EXPECT_FALSE(table.partial());
  table.check(1, 2, [](const std::string& row) { return row == "x"; });
  EXPECT_EQ(table.page(1)->rows.count(2), 0u);
  EXPECT_TRUE(table.partial());
  table.suspend();
  EXPECT_TRUE(table.page(1)->rows.empty());
}

}  // namespace
}  // namespace adapter
