/*
 * Runs climb, resolve, membership and effectiveEnabled, and the menu queries they lean on, against
 * a simulated desktop. Scenes are built as node trees whose tags name the elements, then changed
 * through the desktop before the call under test. The expected anchors, paths and clips are
 * written out in full, so a change of order or of rounding shows up as a failure.
 */
#include "native/window-adapter/read/climb.h"

#include <gtest/gtest.h>

#include <map>

#include "native/window-adapter/read/read_scene_for_test.h"
#include "native/window-adapter/read/window_queries.h"

namespace adapter {
namespace {

using platform::Array;
using platform::RectF;
using platform::Value;
using platform::sim::node;
using platform::sim::NodeSpec;
using testing::button;
using testing::framed;
using testing::kWindowFrame;
using testing::sceneWith;
using testing::SimDesktop;
using testing::windowOf;

// Facts with a role alone; a start described this way adds no step of its own to the anchor, as
// the expected anchors below show.
Facts buttonFacts() {
  Facts facts;
  facts.role = "AXButton";
  return facts;
}

// Climbs to the window and never to a menu bar. Passing no frame shows what happens to the clip
// without one.
Climb climbFrom(SimDesktop& sim, const std::string& tag, std::optional<RectF> frame = kWindowFrame) {
  return climb(sim.at(tag), buttonFacts(), sim.at("win"), frame, std::nullopt, false);
}

// In the first case 2 occurs exactly once, yet four listed children against a count of three make
// the list unusable, so the search never starts.
TEST(Membership, CountFirstThenOccurrences) {
  EXPECT_EQ(membership<int>(3, {1, 2, 3, 4}, 2), Resolution::unanswered);
  EXPECT_EQ(membership<int>(3, {1, 2, 3}, 2), Resolution::attached);
  EXPECT_EQ(membership<int>(3, {1, 2, 2}, 2), Resolution::ambiguous);
  EXPECT_EQ(membership<int>(2, {1, 3}, 2), Resolution::detached);
}

// An element without an opinion passes the question on, an explicit answer ends it, and a failed
// read ends it with nothing. The order matters: in the second case the false of element 2 is never
// asked for.
TEST(EffectiveEnabled, FirstAnswerAlongTheChainDecides) {
  using F = Fetch<std::optional<bool>>;
  // Looks the answer up with at, which throws for an element that has none, so each chain may name
  // only elements listed in its map.
  auto reads = [](std::map<int, F> answers) {
    return std::function<F(const int&)>([answers](const int& e) { return answers.at(e); });
  };
  EXPECT_EQ(effectiveEnabled<int>({1, 2}, reads({{1, F::ok({})}, {2, F::ok(false)}})), false);
  EXPECT_EQ(effectiveEnabled<int>({1, 2}, reads({{1, F::ok(true)}, {2, F::ok(false)}})), true);
  EXPECT_EQ(effectiveEnabled<int>({1, 2}, reads({{1, F::ok({})}, {2, F::ok({})}})), true);
  EXPECT_EQ(effectiveEnabled<int>({1, 2}, reads({{1, F::timedOut()}, {2, F::ok(true)}})), std::nullopt);
  EXPECT_EQ(effectiveEnabled<int>({1, 2}, reads({{1, F::ok({})}, {2, F::gone()}})), std::nullopt);
  EXPECT_EQ(effectiveEnabled<int>({}, reads({})), std::nullopt);
}

// Each case changes one thing in the same scene, a button in a group in the window, and the climb
// must notice it at the group's level.
TEST(Climb, MembershipAtEveryLevel) {
  struct Case {
    const char* what;
    std::function<void(SimDesktop&)> change;
    Resolution resolution;
  } cases[] = {
      {"listed once", [](SimDesktop&) {}, Resolution::attached},
      {"listed twice",
       [](SimDesktop& sim) {
         sim.desktop.setValue(sim.ref("group"), "AXChildren", Array{Value(sim.ref("ok")), Value(sim.ref("ok"))});
       },
       Resolution::ambiguous},
      {"missing from the list",
       [](SimDesktop& sim) { sim.desktop.setValue(sim.ref("group"), "AXChildren", Array{Value(sim.ref("win"))}); },
       Resolution::detached},
      {"more than 2000 siblings",
       [](SimDesktop& sim) {
         // 2001 entries are one over the limit. The button is put first, so it lies within any
         // part that is read, and the result must still be unanswered.
         Array many(2001, Value(sim.ref("win")));
         many[0] = Value(sim.ref("ok"));
         sim.desktop.setValue(sim.ref("group"), "AXChildren", many);
       },
       Resolution::unanswered},
      {"a secure ancestor",
       [](SimDesktop& sim) { sim.desktop.setValue(sim.ref("group"), "AXSubrole", "AXSecureTextField"); },
       Resolution::isProtected},
  };
  for (const auto& c : cases) {
    SimDesktop sim(sceneWith(windowOf({framed(node("AXGroup", "group"), {{100, 50}, {100, 100}})
                                           .child(button("OK", {{110, 60}, {40, 20}}, "ok"))})));
    // The change comes after the scene is built and before the climb, like an application that
    // rearranges itself between a reading and an action.
    c.change(sim);
    Climb climbed = climbFrom(sim, "ok");
    EXPECT_EQ(climbed.resolution, c.resolution) << c.what;
    if (c.resolution == Resolution::attached) {
      // The window closes the path but is missing from the anchor, which holds structural steps
      // below it.
      EXPECT_EQ(climbed.anchor, (Registry<Element>::Anchor{{sim.at("group"), std::nullopt}}));
      EXPECT_EQ(climbed.path, (std::vector<Element>{sim.at("ok"), sim.at("group"), sim.at("win")}));
    } else {
      // The failures in this table all leave climb with an empty result, so even the window frame
      // passed in as the clip must be gone.
      EXPECT_TRUE(climbed.anchor.empty()) << c.what;
      EXPECT_TRUE(climbed.path.empty()) << c.what;
      EXPECT_EQ(climbed.clip, std::nullopt) << c.what;
    }
  }
}

// For 100 the chain is the button and 99 wrappers, which makes the window the 100th ancestor, met
// in the last pass of the loop. One more wrapper puts it just out of reach.
TEST(Climb, AWindowAHundredLevelsUpIsReachedAndOneMoreIsNot) {
  for (int levels : {100, 101}) {
    NodeSpec chain = button("deep", {{110, 60}, {10, 10}}, "deep");
    for (int i = 1; i < levels; ++i) chain = node("AXUnknown").child(std::move(chain));
    SimDesktop sim(sceneWith(windowOf({std::move(chain)})));
    EXPECT_EQ(climbFrom(sim, "deep").resolution, levels == 100 ? Resolution::attached : Resolution::detached)
        << levels;
  }
}

// The first branch nests two scroll areas, the second puts a scroll area inside a menu, so one
// scene covers both ways to a clip.
TEST(Climb, ScrollAreasNarrowTheClipAndMenusReplaceIt) {
  SimDesktop sim(sceneWith(windowOf({framed(node("AXScrollArea"), {{100, 50}, {200, 200}})
                                         .child(framed(node("AXScrollArea"), {{150, 50}, {300, 100}})
                                                    .child(button("in", {{160, 60}, {10, 10}}, "in"))),
                                     framed(node("AXMenu"), {{300, 100}, {100, 200}})
                                         .child(framed(node("AXScrollArea"), {{300, 150}, {100, 50}})
                                                    .child(framed(node("AXMenuItem", "item"), {{300, 160}, {100, 20}})))})));
  Climb scrolled = climbFrom(sim, "in");
  // The areas span x 100 to 300 and 150 to 450, y 50 to 250 and 50 to 150. Their overlap runs from
  // 150 to 300 and from 50 to 150, which is 150 by 100.
  EXPECT_EQ(scrolled.clip, (RectF{{150, 50}, {150, 100}}));
  // Scroll areas narrow an existing clip but never create one.
  EXPECT_EQ(climbFrom(sim, "in", std::nullopt).clip, std::nullopt);

  Facts item;
  item.role = "AXMenuItem";
  // No window frame is given, yet the clip is set, because it comes from the menu. The menu spans
  // y 100 to 300 and the scroll area 150 to 200, which leaves the scroll area's own rectangle.
  Climb menu = climb(sim.at("item"), item, sim.at("win"), std::nullopt, std::nullopt, false);
  EXPECT_EQ(menu.resolution, Resolution::attached);
  EXPECT_EQ(menu.menu, (RectF{{300, 100}, {100, 200}}));
  EXPECT_EQ(menu.clip, (RectF{{300, 150}, {100, 50}}));
}

// The table stands before the row although the climb meets the row first, and only the row brings
// its index along.
TEST(Climb, RowsAnchorWithTheirIndex) {
  SimDesktop sim(sceneWith(windowOf({node("AXTable", "table").child(node("AXRow", "row").set("AXIndex", 4).child(
      button("b", {{110, 60}, {10, 10}}, "b")))})));
  Climb climbed = climbFrom(sim, "b");
  EXPECT_EQ(climbed.anchor,
            (Registry<Element>::Anchor{{sim.at("table"), std::nullopt}, {sim.at("row"), std::int64_t{4}}}));
}

// The last two values of an entry are the protected flag and the menu flag; the cases differ in
// these and in the node.
TEST(Resolve, ProtectedGoneTheWindowItselfAndTheMenuBar) {
  SimDesktop sim(sceneWith(windowOf({button("b", {{110, 60}, {10, 10}}, "b")})));
  Element bar{sim.desktop.addChild(sim.ref("app"), node("AXMenuBar", "bar"))};
  sim.desktop.setValue(sim.ref("app"), "AXMenuBar", Value(bar.ref));
  // Makes the window the owner of the menu bar, without which the entry met in a menu would be
  // detached.
  sim.desktop.setValue(sim.ref("app"), "AXMainWindow", Value(sim.ref("win")));
  using Entry = Registry<Element>::Entry;
  auto resolved = [&](Entry entry) { return resolve(entry, sim.at("win"), sim.at("app"), kWindowFrame); };

  EXPECT_EQ(resolved(Entry{sim.at("b"), {}, 0, false, false}).resolution, Resolution::attached);
  EXPECT_EQ(resolved(Entry{sim.at("b"), {}, 0, true, false}).resolution, Resolution::isProtected);
  // Climbing compares ancestors with the window, so a start that is the window can never reach it.
  EXPECT_EQ(resolved(Entry{sim.at("win"), {}, 0, false, false}).resolution, Resolution::detached);
  Climb onBar = resolved(Entry{bar, {}, 0, false, true});
  EXPECT_EQ(onBar.resolution, Resolution::attached);
  EXPECT_EQ(onBar.path, std::vector<Element>{bar});
  EXPECT_EQ(onBar.anchor, (Registry<Element>::Anchor{{bar, std::nullopt}}));

  // Once the element is gone its attributes no longer answer, and that is found out before the
  // protected flag is looked at.
  sim.desktop.remove(sim.ref("b"));
  EXPECT_EQ(resolved(Entry{sim.at("b"), {}, 0, true, false}).resolution, Resolution::detached);
}

// Ownership is changed step by step on one scene, so each expectation depends on the settings made
// before it.
TEST(WindowQueries, MenuOwnershipAndTheMenuBarControl) {
  SimDesktop sim(sceneWith(windowOf({})));
  Element other{sim.desktop.addChild(sim.ref("app"), platform::sim::window("Other", kWindowFrame, "other"))};
  Element app = sim.at("app"), win = sim.at("win");
  // Two standard windows and neither main nor focused: no owner.
  EXPECT_EQ(isMenuOwner(win, app), false);
  // With the other window turned into a dialog, this one is the only standard window left and owns
  // the menu bar without being main.
  sim.desktop.setValue(other.ref, "AXSubrole", "AXDialog");
  EXPECT_EQ(isMenuOwner(win, app), true);
  // A main window outranks the count of standard windows: naming the other one takes the ownership
  // away again.
  sim.desktop.setValue(app.ref, "AXMainWindow", Value(other.ref));
  EXPECT_EQ(isMenuOwner(win, app), false);
  sim.desktop.setValue(app.ref, "AXMainWindow", Value(win.ref));

  Registry<Element> registry;
  // An application without a menu bar is an ordinary case and leaves no gap, unlike the full
  // registry and the slow application further down.
  EXPECT_EQ(menuBar(win, app, registry, 3).gap, std::nullopt);  // no menu bar
  Element bar{sim.desktop.addChild(app.ref, node("AXMenuBar"))};
  sim.desktop.setValue(app.ref, "AXMenuBar", Value(bar.ref));
  MenuBar made = menuBar(win, app, registry, 3);
  ASSERT_TRUE(made.control);
  EXPECT_EQ(made.control->control, "ax-1");
  EXPECT_EQ(made.control->role, "AXMenuBar");
  EXPECT_EQ(made.element, bar);
  // The flag is what later sends resolve to the menu bar instead of the window.
  EXPECT_TRUE(registry.entry("ax-1")->inMenu);

  Registry<Element> full(1, 0);
  EXPECT_EQ(menuBar(win, app, full, 3).gap, GapReason::limit);
  sim.desktop.setLatency(app.ref, 1.0);
  EXPECT_EQ(menuBar(win, app, registry, 3).gap, GapReason::unavailable);
}

}  // namespace
}  // namespace adapter
