/*
 * Drives a simulated desktop through its public calls and reads back what changed. The fixture
 * adds a second window with a text field to the notes scene, in both the element tree and the
 * window server's list. The tests then write attributes, perform actions or post mouse events, and
 * compare attributes, window order, pointer and logs. The desktop runs on a manual clock, so a
 * delayed effect can be looked at before and after its due time.
 */
#include <gtest/gtest.h>

#include "native/platform/sim/desktop.h"
#include "native/platform/sim/test_scene.h"

namespace platform::sim {
namespace {

struct InputEffects : ::testing::Test {
  // Declared before the desktop, which is constructed with it and destroyed before it.
  ManualClock clock;
  Desktop desktop{scene(), clock};

  static Scene scene() {
    Scene s = testing::notesScene();
    // The last argument makes AXFocused settable, without which the write in the first test would
    // not move the focus.
    s.apps.back().element.child(window("Other", {{300, 300}, {200, 200}}, "other")
                                    .child(node("AXTextField", "box").set("AXFocused", false, true)
                                               .set("AXPosition", Point{300, 300}).set("AXSize", Size{100, 20})));
    // Has the bounds of the "Other" window, since AXRaise pairs an element with its server window
    // by pid and bounds. Appended last, it starts behind window 7.
    s.windows.push_back(serverWindow(8, 50001, {{300, 300}, {200, 200}}));
    return s;
  }
  std::optional<Value> attribute(const std::string& tag, const std::string& name) {
    auto read = desktop.copyAttributeValue(desktop.element(tag), name);
    if (!read.ok()) return std::nullopt;
    return read.value;
  }
  // Keeps the logged calls that act on the desktop, each with its first name, and leaves out the
  // reads that the tests make themselves.
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (const auto& m : desktop.messages())
      if (m.call == "setAttributeValue" || m.call == "performAction" || m.call == "post")
        out.push_back(m.call + " " + (m.names.empty() ? "" : m.names.front()));
    return out;
  }
};

TEST_F(InputEffects, MainFocusAndRaiseFollowTheWrites) {
  Element app = desktop.application(50001);
  EXPECT_EQ(desktop.setAttributeValue(desktop.element("other"), "AXMain", Value(true)), AXError::success);
  EXPECT_EQ(attribute("other", "AXMain"), Value(true));
  // Nobody wrote AXFocusedWindow; it follows from making the window main.
  EXPECT_EQ(desktop.copyAttributeValue(app, "AXFocusedWindow").value, Value(desktop.element("other")));
  EXPECT_EQ(desktop.setAttributeValue(desktop.element("box"), "AXFocused", Value(true)), AXError::success);
  EXPECT_EQ(desktop.copyAttributeValue(app, "AXFocusedUIElement").value, Value(desktop.element("box")));

  auto front = [&] {
    auto list = desktop.copyWindowInfo(window_list::onScreenOnly, 0);
    return *list->asArray()->front().find(window_key::number)->asInteger();
  };
  EXPECT_EQ(front(), 7);
  EXPECT_EQ(desktop.performAction(desktop.element("other"), "AXRaise"), AXError::success);
  EXPECT_EQ(front(), 8);
  EXPECT_EQ(calls(), (std::vector<std::string>{"setAttributeValue AXMain", "setAttributeValue AXFocused",
                                               "performAction AXRaise"}));
}

TEST_F(InputEffects, ActivationAtOnceLaterOrNever) {
  Element app = desktop.application(50001);
  auto frontPid = [&] { return desktop.frontmostApplication()->processIdentifier(); };
  desktop.setActivation(50001, 0.3);
  desktop.setAttributeValue(app, "AXFrontmost", Value(true));
  EXPECT_EQ(frontPid(), kFinderPid);
  // The activation is due at exactly this moment, which is enough: it need not be past.
  clock.advance(0.3);
  EXPECT_EQ(frontPid(), 50001);
  desktop.setFrontmost(kFinderPid);
  // Now the app never comes forward, so Finder is still in front ten seconds after the write.
  desktop.setActivation(50001, std::nullopt);
  desktop.setAttributeValue(app, "AXFrontmost", Value(true));
  clock.advance(10);
  EXPECT_EQ(frontPid(), kFinderPid);
}

TEST_F(InputEffects, APostedClickLandsOnTheTopWindowsDeepestElement) {
  int pressed = 0;
  desktop.onAction(desktop.element("ok"), "AXPress", [&](Desktop&) {
    ++pressed;
    return AXError::success;
  });
  auto post = [&](std::uint32_t type, Point at) { desktop.post(EventTap::session, MouseEvent{type, at, 0, 1, -1}); };
  post(event_type::leftMouseDown, {130, 160});
  // The result is a bit mask, with the left button in bit 0.
  EXPECT_EQ(desktop.pressedMouseButtons(), 1u) << "down until its up";
  EXPECT_FALSE(desktop.buttonState(event_source_state::hidSystem, 0)) << "never the user's";
  post(event_type::leftMouseUp, {130, 160});
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(desktop.pressedMouseButtons(), 0u);
  EXPECT_EQ(desktop.pointerLocation(), (Point{130, 160}));

  post(event_type::leftMouseDown, {130, 160});
  post(event_type::leftMouseUp, {131, 160});
  EXPECT_EQ(pressed, 1) << "a down and up apart is no click";
  int clicked = 0;
  desktop.onClick(desktop.element("box"), [&](Desktop&) { ++clicked; });
  // The box spans x 300 to 400 and y 300 to 320, so (310, 310) hits it as well as its window, and
  // the deeper element gets the click.
  post(event_type::leftMouseDown, {310, 310});
  post(event_type::leftMouseUp, {310, 310});
  EXPECT_EQ(clicked, 1);
  // Posted events do not add to the hardware counter, so code that reads it can tell them from the
  // user's clicks.
  EXPECT_EQ(desktop.counterForEventType(event_source_state::hidSystem, event_type::leftMouseDown), 0u);
}

TEST_F(InputEffects, PostsLandLateOffOrNotAtAll) {
  int pressed = 0;
  desktop.onAction(desktop.element("ok"), "AXPress", [&](Desktop&) {
    ++pressed;
    return AXError::success;
  });
  auto click = [&](Point at) {
    for (auto type : {event_type::leftMouseDown, event_type::leftMouseUp})
      desktop.post(EventTap::session, MouseEvent{type, at, 0, 1, -1});
  };
  desktop.setPointer(Point{0, 0});
  // The offset is added to the posted point: 130 + 200 puts the click at x 330.
  desktop.setPostLanding({.offset = {200, 0}});
  click({130, 160});
  EXPECT_EQ(desktop.pointerLocation(), (Point{330, 160}));
  EXPECT_EQ(pressed, 0) << "landed off the button";
  desktop.setPostLanding({.offset = {-10, 0}});
  click({140, 160});
  EXPECT_EQ(pressed, 1) << "landed on it from beside it";

  // Replaces the whole landing script, so the earlier offset is gone and the click lands at (400,
  // 400) itself.
  desktop.setPostLanding({.delay = 0.3});
  click({400, 400});
  EXPECT_EQ(desktop.pointerLocation(), (Point{130, 160}));
  clock.advance(0.3);
  EXPECT_EQ(desktop.pointerLocation(), (Point{400, 400}));
  desktop.setPostLanding({.delay = 0.3});
  click({500, 500});
  // The user moves while the click at (500, 500) is still waiting, and the pointer stays at the
  // user's point once the delay has passed.
  desktop.input(event_type::mouseMoved, Point{1, 1});
  clock.advance(1);
  EXPECT_EQ(desktop.pointerLocation(), (Point{1, 1})) << "the user's move wins";

  // Dropped events press no button, trigger no action and leave the pointer alone.
  desktop.setPostLanding({.drop = true});
  desktop.post(EventTap::session, MouseEvent{event_type::leftMouseDown, {130, 160}, 0, 1, -1});
  EXPECT_EQ(desktop.pressedMouseButtons(), 0u);
  desktop.post(EventTap::session, MouseEvent{event_type::leftMouseUp, {130, 160}, 0, 1, -1});
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(desktop.pointerLocation(), (Point{1, 1}));
  // Four calls of click with two events each, and the two dropped events, make ten.
  EXPECT_EQ(desktop.postedEvents().size(), 10u) << "logged all the same";
}

TEST_F(InputEffects, CancelClosesAMenuAndItsWindow) {
  Element button = desktop.element("ok");
  Element menu = desktop.addChild(button, node("AXMenu", "menu").set("AXPosition", Point{120, 170})
                                              .set("AXSize", Size{100, 80}));
  // Lies over the menu at the pop-up level, both of which the cancel needs to find it, and goes in
  // at index 0, the front.
  desktop.addWindow(serverWindow(20, 50001, {{120, 170}, {100, 80}},
                                 windowLevelForKey(window_level_key::popUpMenu)),
                    0);
  EXPECT_EQ(desktop.performAction(menu, "AXCancel"), AXError::success);
  EXPECT_TRUE(desktop.destroyed(menu));
  auto list = desktop.copyWindowInfo(window_list::optionAll, 0);
  // Window 7 is in front again, so window 20 has left the full list and not just the screen.
  EXPECT_EQ(*list->asArray()->front().find(window_key::number)->asInteger(), 7);
  // The button keeps an empty list of children, not a missing attribute.
  EXPECT_EQ(desktop.copyAttributeValue(button, "AXChildren").value, Value(Array{}));
}

}  // namespace
}  // namespace platform::sim
