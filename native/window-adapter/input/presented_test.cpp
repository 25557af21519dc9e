/*
 * Checks the dialog text walk on small hand-made trees and the presentation read on a simulated
 * desktop. The tree tests go through the Tree helper, which feeds the template from a map, so
 * limits and order are tested without accessibility calls. The last test builds a scene, installs
 * its platform for the AX layer and only then reads elements.
 */
#include "native/window-adapter/input/presented.h"

#include <gtest/gtest.h>

#include <map>

#include "native/platform/sim/desktop.h"
#include "native/platform/sim/test_scene.h"

namespace adapter {
namespace {

namespace sim = platform::sim;

// A tree of ints: node -> (role, text, children).
struct Tree {
  std::map<int, std::tuple<std::string, std::string, std::vector<int>>> nodes;
  std::string text(int root, std::int64_t chars) {
    return dialogText<int>(
        root, chars,
        [&](const int& n) -> std::optional<Facts> {
          Facts f;
          f.role = std::get<0>(nodes.at(n));
          // An empty role stands for an unreadable node: the walk skips it and never asks for its
          // children.
          if (f.role->empty()) return std::nullopt;
          return f;
        },
        [&](const int& n) { return std::optional(std::get<1>(nodes.at(n))); },
        [&](const int& n) { return std::get<2>(nodes.at(n)); });
  }
};

TEST(DialogText, BudgetSeparatorsAndNestedWindows) {
  Tree t;
  t.nodes = {{0, {"AXWindow", "", {1, 2, 3, 4}}},
             {1, {"AXStaticText", "Save changes?", {}}},
             {2, {"AXWindow", "", {5}}},  // a nested window is not read
             {3, {"AXGroup", "", {6}}},
             {4, {"AXStaticText", "   ", {}}},
             {5, {"AXStaticText", "hidden", {}}},
             {6, {"AXStaticText", "Your edits will be lost.", {}}}};
  EXPECT_EQ(t.text(0, 1000), "Save changes?\nYour edits will be lost.");
  // The first text takes 13 of the 17 scalars and the separator one more, which leaves three for
  // "You".
  EXPECT_EQ(t.text(0, 17), "Save changes?\nYou") << "a separator costs one";
  EXPECT_EQ(t.text(0, 14), "Save changes?") << "a budget of one left ends the walk";
  EXPECT_EQ(t.text(0, 0), "");
}

TEST(DialogText, DepthAndQueueLimits) {
  Tree deep;
  for (int i = 0; i < 8; ++i) deep.nodes[i] = {"AXGroup", "", {i + 1}};
  // Each node sits at the depth of its number. Node 5 is the last whose children are queued, so
  // node 6 is read but node 7, and with it node 8, is never reached.
  deep.nodes[6] = {"AXStaticText", "depth six", {7}};
  deep.nodes[8] = {"AXStaticText", "too deep", {}};
  EXPECT_EQ(deep.text(0, 100), "depth six");

  Tree wide;
  std::vector<int> kids;
  for (int i = 1; i <= 100; ++i) {
    kids.push_back(i);
    wide.nodes[i] = {"AXStaticText", "t" + std::to_string(i), {}};
  }
  wide.nodes[0] = {"AXGroup", "", kids};
  std::string text = wide.text(0, 10000);
  // The walk stops once it holds twenty pieces, t1 to t20, and joining them takes nineteen
  // newlines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19) << "fewer than 20 pieces";
}

TEST(PresentationOf, SheetsAndModalWindows) {
  platform::ManualClock clock;
  sim::Scene scene = sim::testing::notesScene();
  auto& app = scene.apps.back().element;
  app.children.front().set("AXModal", false).child(sim::node("AXSheet", "sheet"));
  app.child(sim::window("Alert", {{0, 0}, {10, 10}}, "alert").set("AXModal", true));
  sim::Desktop desktop(scene, clock);
  AX::Installed installed{desktop.platform()};
  AX::begin(2.2, false);
  Element win{desktop.element("win")}, sheet{desktop.element("sheet")}, alert{desktop.element("alert")};
  auto p = presentationOf(win, Element{desktop.application(50001)});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->windows, (Presentation<Element>::Set{win, alert}));
  EXPECT_EQ(p->sheets, (Presentation<Element>::Set{sheet}));
  EXPECT_EQ(p->otherModals, (Presentation<Element>::Set{alert}));

  // The alert is not the subject window, so its missing flag voids the whole answer.
  desktop.removeAttribute(desktop.element("alert"), "AXModal");
  EXPECT_EQ(presentationOf(win, Element{desktop.application(50001)}), std::nullopt) << "a modal flag must be read";
}

}  // namespace
}  // namespace adapter
