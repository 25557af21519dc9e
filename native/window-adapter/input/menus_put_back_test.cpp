/*
 * Checks the decisions behind closing menus and putting things back, with plain ints in place of
 * elements and lambdas in place of the system. The menu tests follow the path from finding a menu,
 * through allowing and making the cancel, to judging the result. The later ones cover which steps
 * a put-back plans, the order they run in, and when a remembered focus still holds.
 */
#include <gtest/gtest.h>

#include "native/window-adapter/input/menus.h"
#include "native/window-adapter/input/put_back.h"

namespace adapter {
namespace {

using Children = Fetch<std::pair<std::vector<int>, std::int64_t>>;
using Role = Fetch<std::optional<std::string>>;

// `at` throws for a number missing from the table, so reading an unexpected node fails the test.
std::function<Role(const int&)> roles(std::map<int, Role> table) {
  return [table](const int& n) { return table.at(n); };
}

TEST(MenuAmong, CertainlyNoMenuOnlyWhenEveryRoleIsRead) {
  auto button = Role::ok("AXButton"), menu = Role::ok("AXMenu");
  auto table = roles({{1, button}, {2, menu}, {3, menu}, {4, Role::ok(std::nullopt)}, {5, Role::gone()}});
  // Nodes 2 and 3 are both menus, and the first one wins.
  EXPECT_EQ(menuAmong<int>(Children::ok({{1, 2, 3}, 3}), table), Fetch<std::optional<int>>::ok(2));
  EXPECT_EQ(menuAmong<int>(Children::ok({{1}, 1}), table), Fetch<std::optional<int>>::ok(std::nullopt));
  EXPECT_EQ(menuAmong<int>(Children::ok({{1, 2}, 70}), table), Fetch<std::optional<int>>::timedOut())
      << "a cut list";
  // Node 4 has no role and might itself be a menu, so the answer is unknown even though node 2
  // certainly is one. Node 5, which is gone, has the same effect below.
  EXPECT_EQ(menuAmong<int>(Children::ok({{4, 2}, 2}), table), Fetch<std::optional<int>>::timedOut());
  EXPECT_EQ(menuAmong<int>(Children::ok({{5, 2}, 2}), table), Fetch<std::optional<int>>::timedOut());
  EXPECT_EQ(menuAmong<int>(Children::gone(), table), Fetch<std::optional<int>>::gone());
}

// The record has control 1 in window 10 and no earlier menu, so menu 5 may be closed. Each later
// case changes a single input, and each change alone is enough to leave the menu open.
TEST(MenuToClose, OnlyAMenuThisClickOpenedInItsWindow) {
  Pressed<int> record{1, "wA", 501, 10, false};
  auto yes = [] { return true; };
  auto menu = [] { return std::optional<int>(5); };
  auto window = [] { return std::optional<int>(10); };
  auto shows = [](const int&) { return true; };
  EXPECT_EQ(menuToClose<int>(record, yes, menu, window, shows), 5);
  EXPECT_EQ(menuToClose<int>(std::nullopt, yes, menu, window, shows), std::nullopt);
  Pressed<int> before = record;
  before.menuBefore = true;
  EXPECT_EQ(menuToClose<int>(before, yes, menu, window, shows), std::nullopt);
  EXPECT_EQ(menuToClose<int>(record, [] { return false; }, menu, window, shows), std::nullopt);
  EXPECT_EQ(menuToClose<int>(record, yes, menu, [] { return std::optional<int>(11); }, shows), std::nullopt);
  EXPECT_EQ(menuToClose<int>(record, yes, menu, window, [](const int&) { return false; }), std::nullopt);
}

TEST(MenuShows, APopUpOfTheAppOverTheFrame) {
  struct Win {
    std::uint32_t number;
    pid_t pid;
    std::int64_t layer;
    platform::RectF bounds;
    bool onScreen;
  };
  auto popUp = platform::windowLevelForKey(platform::window_level_key::popUpMenu);
  // Both windows cover the centre (20, 20) of the first frame, so only the pid tells them apart.
  std::vector<Win> windows{{1, 502, popUp, {{0, 0}, {100, 100}}, true}, {2, 501, popUp, {{0, 0}, {100, 100}}, true}};
  EXPECT_TRUE(menuShows<Win>(platform::RectF{{10, 10}, {20, 20}}, 501, windows));
  // A height of 0.5 is below the minimum of 1, so the frame is rejected before any window is
  // looked at.
  EXPECT_FALSE(menuShows<Win>(platform::RectF{{10, 10}, {20, 0.5}}, 501, windows));
  EXPECT_FALSE(menuShows<Win>(platform::RectF{{10, 10}, {20, 20}}, 503, windows)) << "another process's pop-up";
  // The window still covers the centre, but it is no longer at the pop-up level.
  windows[1].layer = 0;
  EXPECT_FALSE(menuShows<Win>(platform::RectF{{10, 10}, {20, 20}}, 501, windows));
}

TEST(CancelPressedMenu, TheSameMenuWhileStanding) {
  int cancels = 0;
  auto cancel = [&](const int&) { return ++cancels > 0; };
  auto same = [] { return std::optional<int>(5); };
  auto yes = [] { return true; };
  EXPECT_FALSE(cancelPressedMenu<int>(std::nullopt, same, yes, cancel));
  EXPECT_FALSE(cancelPressedMenu<int>(5, [] { return std::optional<int>(6); }, yes, cancel));
  EXPECT_FALSE(cancelPressedMenu<int>(5, same, [] { return false; }, cancel));
  // The three refusals above must not reach `cancel`; their false results alone would not show
  // that.
  EXPECT_EQ(cancels, 0);
  EXPECT_TRUE(cancelPressedMenu<int>(5, same, yes, cancel));

  EXPECT_EQ(menuFailure(true, true, false), std::nullopt);
  EXPECT_EQ(menuFailure(true, true, std::nullopt), PutBackFailure::unconfirmed);
  EXPECT_EQ(menuFailure(true, false, false), PutBackFailure::unconfirmed);
  // Without a planned close, an open menu is not a failure.
  EXPECT_EQ(menuFailure(false, false, true), std::nullopt);
}

// The five flags are menu, app, window, focus and pointer, in the order `restore` runs them. In
// these cases only `whole` plans the menu and the pointer; `interrupted` and `unsent` bring back
// at most app, window and focus. A false second argument empties the plan, and a false third one
// does so for `interrupted` but not for `whole`.
TEST(PutBackPlan, ByModeAndWhatWasMoved) {
  using M = PutBackMode;
  Recorded both{true, true}, none{false, false};
  EXPECT_EQ(putBackPlan(M::whole, false, true, both, true), PutBackPlan{});
  EXPECT_EQ(putBackPlan(M::whole, true, false, both, true), (PutBackPlan{true, true, true, true, true}));
  // With nothing recorded, window and focus drop out, while app and pointer stay.
  EXPECT_EQ(putBackPlan(M::whole, true, false, none, false), (PutBackPlan{false, true, false, false, true}));
  EXPECT_EQ(putBackPlan(M::interrupted, true, true, both, true), (PutBackPlan{false, true, true, true, false}));
  EXPECT_EQ(putBackPlan(M::unsent, true, true, none, true), (PutBackPlan{false, true, false, false, false}));
  EXPECT_EQ(putBackPlan(M::interrupted, true, false, both, true), PutBackPlan{});
  EXPECT_EQ(putBackPlan(M::nothing, true, true, both, true), PutBackPlan{});
}

TEST(Restore, OrderAndEarlyStop) {
  std::vector<std::string> log;
  auto step = [&](std::string name) { return [&log, name] { log.push_back(name); }; };
  RestoreSteps steps{step("menu"), step("app"), step("window"), step("raise"), step("focus"), step("pointer")};
  EXPECT_TRUE(restore({true, true, true, true, true}, [] { return true; }, steps));
  EXPECT_EQ(log, (std::vector<std::string>{"menu", "app", "window", "raise", "focus", "pointer"}));

  // Asked before each step and between the window and its raise.
  log.clear();
  int asked = 0;
  // The first two questions let the app and window steps run. The third falls between the window
  // and its raise and gets false, so the raise is skipped and the result is false.
  EXPECT_FALSE(restore({false, true, true, false, false}, [&] { return ++asked < 3; }, steps));
  EXPECT_EQ(log, (std::vector<std::string>{"app", "window"}));
  log.clear();
  // An empty plan succeeds even when the check would say no, because there is no step to stop.
  EXPECT_TRUE(restore({}, [] { return false; }, steps));
  EXPECT_TRUE(log.empty());
}

TEST(Focus, AsLeftAndAfterInput) {
  enum class Kind { keyboard, pointer, quiet, other };
  EXPECT_TRUE(restoredElement<int>(3, true, [] { return std::optional<int>(3); }));
  EXPECT_FALSE(restoredElement<int>(3, false, [] { return std::optional<int>(3); }));
  // A focus that cannot be read does not count as restored.
  EXPECT_FALSE(restoredElement<int>(3, true, [] { return std::optional<int>(); }));
  EXPECT_TRUE(focusAsLeft<int>(10, 4, 10, 4));
  EXPECT_FALSE(focusAsLeft<int>(11, 4, 10, 4));
  // An unknown focus on either side means not as left, so doubt never passes for a match.
  EXPECT_FALSE(focusAsLeft<int>(10, 4, 10, std::nullopt));
  EXPECT_FALSE(focusAsLeft<int>(10, std::nullopt, 10, 4));
  EXPECT_EQ(focusAfterInput<int>(4, std::vector<Kind>{Kind::quiet}), 4);
  EXPECT_EQ(focusAfterInput<int>(4, std::vector<Kind>{}), 4);
  // One pointer input among quiet ones is enough to forget the focus.
  EXPECT_EQ(focusAfterInput<int>(4, std::vector<Kind>{Kind::quiet, Kind::pointer}), std::nullopt);
}

}  // namespace
}  // namespace adapter
