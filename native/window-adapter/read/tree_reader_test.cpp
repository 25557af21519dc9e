/*
 * Reads small simulated windows with the tree reader and compares the controls, text lines, gaps
 * and masks that come out. A scene is built as a tree of nodes, a Reading ties a reader and a
 * registry to it, and the limits choose the reach under test. Keys such as ax-1 are given in the
 * order in which nodes are registered, so expecting one also checks that order. Expected
 * rectangles are height, width, x, y relative to the window.
 */
#include "native/window-adapter/read/tree_reader.h"

#include <gtest/gtest.h>

#include "native/window-adapter/read/read_scene_for_test.h"
#include "native/window-adapter/read/words.h"

namespace adapter {
namespace {

using platform::RectF;
using platform::sim::node;
using platform::sim::NodeSpec;
using testing::button;
using testing::framed;
using testing::label;
using testing::limitsFor;
using testing::Reading;
using testing::sceneWith;
using testing::SimDesktop;
using testing::windowOf;

// A control without a name shows as "-", so its place in the order stays visible.
std::vector<std::string> names(const ReadResult& result) {
  std::vector<std::string> out;
  for (const auto& control : result.controls) out.push_back(control.name.value_or("-"));
  return out;
}

std::vector<std::string> lines(const ReadResult& result) {
  std::vector<std::string> out;
  for (const auto& line : result.text) out.push_back(line.text);
  return out;
}

Gap limitGap(std::optional<std::string> key = std::nullopt) { return Gap{std::nullopt, std::move(key), GapReason::limit}; }

// Inside the window frame (100, 50, 400, 300).
RectF at(double x, double y, double w = 40, double h = 20) { return {{100 + x, 50 + y}, {w, h}}; }

TEST(TreeReaderOrder, WindowReadsGoBreadthFirstAfterTheRootAndToolbarsFirst) {
  {
    SimDesktop sim(sceneWith(windowOf({framed(node("AXGroup"), at(0, 0, 200, 100)).child(button("Inner", at(5, 5))),
                                       button("Outer", at(0, 150))})));
    Reading reading(sim, limitsFor(Reach::whole()));
    auto result = reading.window();
    // Outer lies at depth 1 and Inner at depth 2, so Outer comes first although its group sibling
    // precedes it in the tree.
    EXPECT_EQ(names(result), (std::vector<std::string>{"Outer", "Inner"}));
    EXPECT_EQ(result.controls[0].control, "ax-1");
    // The frame starts at y 200 on screen; less the window's top at 50 this gives 150.
    EXPECT_EQ(result.controls[0].bounds, (Rect{20, 40, 0, 150}));
    EXPECT_EQ(result.depth, 2u);
    EXPECT_TRUE(result.gaps.empty());
  }
  {
    SimDesktop sim(sceneWith(windowOf({button("Before", at(0, 150)),
                                       framed(node("AXToolbar"), at(0, 0, 400, 30))
                                           .child(framed(node("AXGroup"), at(0, 0, 100, 30)).child(button("Deep", at(1, 1))))
                                           .child(button("Tool", at(150, 0))),
                                       framed(node("AXGroup"), at(0, 200, 100, 50)).child(button("Later", at(0, 200)))})));
    Reading reading(sim, limitsFor(Reach::whole()));
    // The toolbar is read before Before, its elder sibling. Its own subtree is read depth-first,
    // which puts Deep ahead of Tool although Deep lies one level lower; the rest follows
    // breadth-first.
    EXPECT_EQ(names(reading.window()), (std::vector<std::string>{"Deep", "Tool", "Before", "Later"}));
  }
}

TEST(TreeReaderOrder, AControlRootIsReadDepthFirstInDocumentOrder) {
  SimDesktop sim(sceneWith(windowOf({framed(node("AXList", "list"), at(0, 0, 300, 200))
                                         .child(framed(node("AXRow"), at(0, 0, 300, 20)).child(label("one", at(0, 0))))
                                         .child(framed(node("AXRow"), at(0, 20, 300, 20)).child(label("two", at(0, 20))))})));
  Reading reading(sim, limitsFor(Reach::whole()));
  // A whole read with a control root keeps the stack order, so the first row is finished before
  // the second begins.
  auto result = reading.reader.read(sim.at("list"), RootKind::control(), {}, testing::kWindowFrame, false, std::nullopt);
  ASSERT_EQ(result.controls.size(), 3u);
  EXPECT_EQ(result.controls[0].role, "AXList");
  EXPECT_EQ(result.controls[1].parent, result.controls[0].control);
  EXPECT_EQ(lines(result), (std::vector<std::string>{"one", "two"}));
  // Each label belongs to the row around it, not to the list.
  EXPECT_EQ(result.text[0].control, result.controls[1].control);
  EXPECT_EQ(result.text[1].control, result.controls[2].control);
}

TEST(TreeReaderLimits, TheNodeAllowanceBoundsChildrenAsked) {
  std::vector<NodeSpec> many;
  for (int i = 0; i < 20; ++i) many.push_back(button("b" + std::to_string(i), at(i * 10, 0, 10, 10)));
  SimDesktop sim(sceneWith(windowOf(std::move(many))));
  auto limits = limitsFor(Reach::whole());
  // The root uses one of the ten nodes, so nine of the twenty buttons are asked for and read. The
  // gap has no key because a window root is not a control.
  limits.nodes = 10;
  Reading reading(sim, limits);
  auto result = reading.window();
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(result.controls.size(), 9u);
  EXPECT_EQ(reading.reader.visited(), 10);
  EXPECT_EQ(result.gaps, std::vector<Gap>{limitGap()});
}

TEST(TreeReaderLimits, LimitGapsAreOnePerHolderUpToEightButOneForAWholeRead) {
  std::vector<NodeSpec> lists;
  // Nine lists are one more than the eight limit gaps a read may hold.
  for (int i = 0; i < 9; ++i) {
    auto list = framed(node("AXList"), at(0, i * 30, 300, 30));
    for (int j = 0; j < 3; ++j) list.child(button("r", at(j * 50, i * 30)));
    lists.push_back(std::move(list));
  }
  for (auto reach : {Reach::depth(10), Reach::whole()}) {
    SimDesktop sim(sceneWith(windowOf(lists)));
    auto limits = limitsFor(reach);
    // The node depth is the limit that takes effect here: the lists at depth 1 are written, their
    // buttons are not. A reach of 10 controls is far from being used up.
    limits.depth = 1;
    Reading reading(sim, limits);
    auto result = reading.window();
    std::size_t limitGaps = 0;
    for (const auto& gap : result.gaps) limitGaps += gap.reason == GapReason::limit;
    EXPECT_EQ(limitGaps, reach.kind == Reach::Kind::whole ? 1u : 8u);
    EXPECT_TRUE(result.truncated);
    // The whole read's only gap names its first holder.
    if (reach.kind == Reach::Kind::whole) {
      EXPECT_EQ(result.gaps[0].control, "ax-1");
    }
  }
}

TEST(TreeReaderRoot, ATimedOutRootAndAGoneRoot) {
  {
    SimDesktop sim(sceneWith(windowOf({button("x", at(0, 0))})));
    // The delay makes the read of the root time out. Nothing encloses the root, so the gap for it
    // has no key.
    sim.desktop.setLatency(sim.ref("win"), 1.0);
    Reading reading(sim, limitsFor(Reach::whole()));
    auto result = reading.window();
    EXPECT_TRUE(result.rootUnavailable);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(result.gaps, (std::vector<Gap>{{std::nullopt, std::nullopt, GapReason::unavailable}}));
    EXPECT_TRUE(result.controls.empty());
    EXPECT_FALSE(result.masksComplete());
  }
  {
    SimDesktop sim(sceneWith(windowOf({button("x", at(0, 0))})));
    // The element is taken before the removal, so the read starts from a reference whose node no
    // longer exists.
    Element window = sim.at("win");
    sim.desktop.remove(window.ref);
    Reading reading(sim, limitsFor(Reach::whole()));
    auto result = reading.reader.read(window, RootKind::window("Notes"), {}, testing::kWindowFrame, false, std::nullopt);
    EXPECT_TRUE(result.rootGone);
    EXPECT_TRUE(result.gaps.empty());
  }
}

TEST(TreeReaderDrawn, CanvasesAndWindowsThatShowNothingReadable) {
  {
    SimDesktop sim(sceneWith(windowOf({framed(node("AXGroup", "canvas"), at(10, 10, 100, 50))})));
    Reading reading(sim, limitsFor(Reach::whole()));
    auto result = reading.window();
    // The empty group is registered for the gap, although it is not written as a control.
    EXPECT_EQ(result.gaps, (std::vector<Gap>{{Rect{50, 100, 10, 10}, "ax-1", GapReason::drawn}}));
    EXPECT_EQ(reading.registry.keyOf(sim.at("canvas")), "ax-1");
  }
  {
    SimDesktop sim(sceneWith(windowOf({label("Notes", at(150, 2))})));
    Reading reading(sim, limitsFor(Reach::whole()));
    auto result = reading.window();
    EXPECT_TRUE(result.text.empty() == false);  // the title text is still a line
    // The one label repeats the window's title and so does not count as content; the gap covers
    // the whole window of 400 by 300.
    EXPECT_EQ(result.gaps, (std::vector<Gap>{{Rect{300, 400, 0, 0}, "ax-1", GapReason::drawn}}));
  }
}

TEST(TreeReaderProtected, MasksOfPasswordFields) {
  auto secure = [](RectF frame, const std::string& tag) {
    return framed(node("AXTextField", tag), frame).set("AXSubrole", "AXSecureTextField").set("AXValue", "hunter2");
  };
  SimDesktop sim(sceneWith(windowOf({secure(at(380, 10, 40, 20), "half"), secure(at(500, 10, 40, 20), "outside"),
                                     button("ok", at(0, 0))})));
  Reading reading(sim, ReadLimits::protectedFields(5000));
  auto result = reading.window();
  // The first field runs from x 380 to 420, past the window's edge at 400, and its mask keeps the
  // full width of 40. The second starts at 500, outside the window, and needs none.
  EXPECT_EQ(result.masks, (std::vector<Rect>{{20, 40, 380, 10}}));
  EXPECT_FALSE(result.unplaced);
  EXPECT_TRUE(result.controls.empty());
  EXPECT_TRUE(result.masksComplete());

  // A protected field without a frame cannot be masked, so the set of masks must not pass as
  // complete.
  SimDesktop unplaced(sceneWith(windowOf({node("AXTextField").set("AXSubrole", "AXSecureTextField")})));
  Reading again(unplaced, ReadLimits::protectedFields(5000));
  auto without = again.window();
  EXPECT_TRUE(without.unplaced);
  EXPECT_FALSE(without.masksComplete());
}

TEST(TreeReaderControls, StatesNamesCutsAndInheritedEnabled) {
  SimDesktop sim(sceneWith(windowOf({framed(node("AXGroup"), at(0, 0, 300, 100))
                                         .set("AXEnabled", false)
                                         .child(button("Settings", at(0, 0)))
                                         .child(framed(node("AXTextField"), at(0, 40)).set("AXValue", "too long")),
                                     button("Away", at(600, 0))})));
  // The limit of 5 characters shortens "Settings" to "Setti" but removes the value "too long"
  // altogether.
  auto limits = limitsFor(Reach::whole(), 100, 100, 5);
  Reading reading(sim, limits);
  auto result = reading.window();
  ASSERT_EQ(result.controls.size(), 3u);
  // Away is a direct child of the window and is read before the two controls inside the group.
  const Control& away = result.controls[0];
  EXPECT_EQ(away.name, std::nullopt);  // off-screen: no name, but bounds and state
  EXPECT_EQ(away.state.offscreen, true);
  EXPECT_TRUE(away.bounds.has_value());
  const Control& settings = result.controls[1];
  EXPECT_EQ(settings.name, "Setti");
  // The button has no enabled state of its own and takes over the group's.
  EXPECT_TRUE(settings.state.disabled);
  EXPECT_EQ(settings.state.offscreen, false);
  EXPECT_EQ(result.controls[2].value, std::nullopt);
  // Both cuts together leave one gap, added at the end and without a key.
  EXPECT_EQ(result.gaps, std::vector<Gap>{limitGap()});
  EXPECT_TRUE(result.truncated);
}

TEST(TreeReaderFind, FoundControlsCarryTheirPathAndFoundTextNamesItsControl) {
  SimDesktop sim(sceneWith(windowOf({framed(node("AXTable", "table"), at(0, 0, 300, 200))
                                         .child(framed(node("AXRow", "row1"), at(0, 0, 300, 20))
                                                    .set("AXIndex", 0)
                                                    .child(button("Save", at(0, 0))))
                                         .child(framed(node("AXRow", "row2"), at(0, 20, 300, 20))
                                                    .set("AXIndex", 1)
                                                    .child(label("saved draft", at(0, 20)))),
                                     button("Cancel", at(0, 250))})));
  Reading reading(sim, limitsFor(Reach::find(searchWords("SAVE"))));
  auto result = reading.window();
  // The button matches by its name. The second row matches through the label inside it, as the
  // nearest control around the found text.
  ASSERT_EQ(result.controls.size(), 2u);
  const Control& save = result.controls[0];
  EXPECT_EQ(save.name, "Save");
  EXPECT_EQ(save.parent, std::nullopt);
  auto table = reading.registry.keyOf(sim.at("table"));
  auto row1 = reading.registry.keyOf(sim.at("row1"));
  ASSERT_TRUE(table && row1);
  // The path runs from the outermost control inwards. The table and the row get keys for it
  // although neither is reported as a control for this match.
  EXPECT_EQ(save.path, (std::vector<Ancestor>{{*table, "AXTable"}, {*row1, "AXRow"}}));
  EXPECT_EQ(result.controls[1].role, "AXRow");
  EXPECT_EQ(result.controls[1].control, reading.registry.keyOf(sim.at("row2")));
  ASSERT_EQ(result.text.size(), 1u);
  EXPECT_EQ(result.text[0].control, result.controls[1].control);
  EXPECT_FALSE(result.truncated);

  // Password fields never match.
  SimDesktop secure(sceneWith(windowOf({framed(node("AXTextField"), at(0, 0))
                                            .set("AXSubrole", "AXSecureTextField")
                                            .set("AXTitle", "save")})));
  Reading none(secure, limitsFor(Reach::find(searchWords("save"))));
  EXPECT_TRUE(none.window().controls.empty());
}

TEST(TreeReaderText, AHeadingIsNotRepeatedByItsChild) {
  SimDesktop sim(sceneWith(windowOf({framed(node("AXHeading"), at(0, 0, 100, 20))
                                         .set("AXTitle", "Inbox")
                                         .child(label("Inbox", at(0, 0))),
                                     label("Today", at(0, 40))})));
  Reading reading(sim, limitsFor(Reach::whole()));
  // The label inside the heading repeats its text and is dropped, while the separate label is
  // kept.
  EXPECT_EQ(lines(reading.window()), (std::vector<std::string>{"Inbox", "Today"}));
}

TEST(TreeReaderDepth, ChildCountsAtTheBoundary) {
  auto list = framed(node("AXList", "list"), at(0, 0, 300, 100));
  for (int i = 0; i < 3; ++i) list.child(framed(node("AXRow"), at(0, i * 20, 300, 20)).child(label("r", at(0, i * 20))));
  SimDesktop sim(sceneWith(windowOf({std::move(list), button("Lone", at(0, 200))})));
  // With a reach of one control, the list is the last level written. Its three rows are counted
  // without appearing as controls, and their labels are not written as text.
  Reading reading(sim, limitsFor(Reach::depth(1)));
  auto result = reading.window();
  ASSERT_EQ(result.controls.size(), 2u);
  EXPECT_EQ(result.controls[0].role, "AXList");
  EXPECT_EQ(result.controls[0].children, 3);
  EXPECT_TRUE(result.controls[0].more);
  // A count of zero is reported as no count.
  EXPECT_EQ(result.controls[1].children, std::nullopt);
  EXPECT_FALSE(result.controls[1].more);
  EXPECT_TRUE(result.text.empty());
}

TEST(TreeReaderMenuBar, TheAppleMenuIsNeverRead) {
  SimDesktop sim(sceneWith(windowOf({})));
  auto bar = node("AXMenuBar", "bar")
                 .child(node("AXMenuBarItem").set("AXTitle", "Apple").child(node("AXMenu").child(
                     node("AXMenuItem").set("AXTitle", "About"))))
                 .child(node("AXMenuBarItem").set("AXTitle", "File"));
  Element added{sim.desktop.addChild(sim.ref("app"), std::move(bar))};
  Reading reading(sim, limitsFor(Reach::whole()));
  // The read starts inside a menu and without a visible area, so nothing is judged off screen and
  // names are kept.
  auto result = reading.reader.read(added, RootKind::menuBar(), {}, std::nullopt, true, std::nullopt);
  // The bar itself has no name and shows as "-". Neither the skipped item nor the entry in its
  // menu appears.
  EXPECT_EQ(names(result), (std::vector<std::string>{"-", "File"}));
  EXPECT_EQ(result.controls[0].role, "AXMenuBar");
  EXPECT_EQ(result.controls[1].bounds, std::nullopt);  // inside a menu
}

}  // namespace
}  // namespace adapter
