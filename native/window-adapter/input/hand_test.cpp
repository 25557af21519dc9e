/*
 * Drives take, hand and putBack against a simulated desktop and a manual clock, and checks both
 * the results and the messages the desktop logged. A take fills the shared `saved` record, hand
 * points and clicks under that record, and putBack uses it up. `own` carries the input count
 * between these steps, so input that the adapter did not make itself turns a later step into a
 * refusal or an early stop. The menu tests set the record by hand, to reach the state after a
 * click without posting one.
 */
#include "native/window-adapter/input/hand.h"

#include <gtest/gtest.h>

#include "native/platform/sim/desktop.h"
#include "native/platform/sim/test_scene.h"
#include "native/window-adapter/input/put_back.h"
#include "native/window-adapter/wire/request.h"

namespace adapter {
namespace {

namespace sim = platform::sim;
using platform::Point;

// The order of the members matters: `desk` keeps references to `events`, `own` and `saved`, so
// these must be built before it. Its lambdas read the fixture through `this` at each call, so a
// test can change `locked`, `notesAccess` or `lookAgain` after `desk` exists.
struct Hands : ::testing::Test {
  platform::ManualClock clock;
  sim::Desktop desktop{scene(), clock};
  AX::Installed installed{desktop.platform()};
  SystemEvents events{desktop, clock};
  OwnInput own;
  std::optional<TakeRecord> saved;
  bool locked = false;
  int watchUpdates = 0;
  std::optional<AppAccess::Kind> notesAccess = AppAccess::Kind::windows;
  Desk desk{desktop.platform(),
            events,
            own,
            saved,
            [this] { return locked; },
            [this] {
              // One sample serves two purposes: it updates the lock, and its kinds decide whether
              // the remembered focus still holds. Pointer input, for example, clears
              // `raisedFocus`.
              auto sampled = own.sampleLock(events);
              if (saved && saved->raisedFocus)
                saved->raisedFocus = focusAfterInput<Element>(saved->raisedFocus, sampled.kinds);
            },
            [this] { ++watchUpdates; },
            [this](pid_t pid) -> std::optional<AppAccess::Kind> {
              // Only the notes app has an entry. Finder is therefore an unknown app here, which
              // the second take in the first test relies on.
              if (pid == 50001) return notesAccess;
              return std::nullopt;
            },
            [this](const Pressed<Element>&) { return lookAgain(); }};
  // Declared after `desk`, whose lambda refers to it, but first read when that lambda is called,
  // after the fixture is complete.
  std::function<bool()> lookAgain = [] { return true; };

  static sim::Scene scene() {
    sim::Scene s = sim::testing::notesScene();
    s.apps.back().element.refer("AXFocusedUIElement", "field");
    // The field is found by its position in the shared scene, so reordering the children there
    // would mark a different element as focused.
    s.apps.back().element.children.front().children[1].set("AXFocused", true, true);
    s.frontmost = 50001;
    s.pointer = {400, 400};
    return s;
  }
  void SetUp() override {
    AX::begin(2.2, false);
    // The first sample sets the input count that `takeNow` copies into its request.
    own.sampleLock(events);
  }
  void TearDown() override { AX::begin(0, false); }
  Element el(const std::string& tag) { return Element{desktop.element(tag)}; }
  // An absolute deadline in wall-clock milliseconds. The clock is manual, so `in(0)` is the
  // present moment, which the code under test already treats as expired.
  std::uint64_t in(double seconds) { return unixMillis(clock.wallSeconds() + seconds); }
  // Reads the count at the time of the call; a request whose count differs from the current one is
  // refused.
  TakeRequest takeNow() { return TakeRequest{in(1), own.lock.inputs}; }
  // Writes, actions and posts in the order they were made, each with its target's tag.
  std::vector<std::string> acts() {
    // Reads are left out, so an empty result means that nothing was changed or posted, not that
    // the desktop was never asked.
    std::vector<std::string> out;
    for (const auto& m : desktop.messages()) {
      if (m.call != "setAttributeValue" && m.call != "performAction" && m.call != "post") continue;
      std::string tag = m.element == desktop.application(50001) ? "notes" : "";
      // Elements outside this list and the notes app get no tag: cancelling the menu shows up as
      // plain "performAction AXCancel".
      for (const char* t : {"win", "field", "ok"})
        if (m.element == desktop.element(t)) tag = t;
      out.push_back(m.call + " " + m.names.front() + (tag.empty() ? "" : " " + tag));
    }
    return out;
  }
  void userTypes() {
    desktop.input(platform::event_type::keyDown);
    // Makes the key press 0.1 s old by the time the next call looks at it.
    clock.advance(0.1);
  }
};

TEST_F(Hands, TakeRecordsWhatItWillPutBack) {
  EXPECT_EQ(take(desk, takeNow()), std::nullopt);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->pointer, (Point{400, 400}));
  EXPECT_EQ(saved->app, Element{desktop.application(50001)});
  EXPECT_EQ(saved->pid, 50001);
  EXPECT_EQ(saved->window, el("win"));
  EXPECT_EQ(saved->focus, el("field"));
  EXPECT_EQ(own.lock.pointer, (Point{400, 400}));
  EXPECT_EQ(desktop.ownActivationPolicy(), platform::ActivationPolicy::prohibited);
  EXPECT_EQ(watchUpdates, 1);
  // A take only reads other apps. What it changes is the record, the adapter's own activation
  // policy and the input watch.
  EXPECT_TRUE(acts().empty());

  desktop.setFrontmost(sim::kFinderPid);
  EXPECT_EQ(take(desk, takeNow()), std::nullopt) << "a second take starts afresh";
  EXPECT_EQ(saved->pid, sim::kFinderPid);
  EXPECT_EQ(saved->window, std::nullopt) << "an app the engine does not know is not read";
}

// No take succeeds in this test, so the one check at the end shows that none of the four refusals
// left a record behind.
TEST_F(Hands, TakeRefusals) {
  TakeRequest off{in(1), own.lock.inputs + 1};
  EXPECT_EQ(take(desk, off), AdapterError::refusedFor(Reason::memberActive));
  EXPECT_EQ(take(desk, TakeRequest{in(0), own.lock.inputs}), AdapterError::refusedFor(Reason::memberActive))
      << "expired";
  locked = true;
  EXPECT_EQ(take(desk, takeNow()), AdapterError::refusedFor(Reason::deviceLocked));
  locked = false;
  // Whether events can be made is found out at the take, before there is anything to put back.
  desktop.setEventCreationFails(true);
  EXPECT_EQ(take(desk, takeNow()), AdapterError::of(AdapterError::Kind::unsupported));
  EXPECT_FALSE(saved);
}

// The required order is take, point, click. A click needs an unused point at its own place and
// uses it up, so a second click needs another point.
TEST_F(Hands, PointThenClickOnceWhereItPointed) {
  PointerRequest at{"com.example.notes", 300, 250, in(1)};
  EXPECT_EQ(hand(desk, at, false), AdapterError::refusedFor(Reason::memberActive)) << "no take";
  ASSERT_EQ(take(desk, takeNow()), std::nullopt);
  EXPECT_EQ(hand(desk, at, true), AdapterError::refusedFor(Reason::regionChanged)) << "a click before a point";
  EXPECT_EQ(hand(desk, at, false), std::nullopt);
  EXPECT_EQ(saved->lastPoint(), (Pointed{{300, 250}, 7}));
  EXPECT_TRUE(saved->handMoved);
  EXPECT_EQ(hand(desk, at, true), std::nullopt);
  EXPECT_EQ(hand(desk, at, true), AdapterError::refusedFor(Reason::regionChanged)) << "the point was used";
  // Five calls leave three posts: the point makes the first and the accepted click the other two.
  // The refused calls post nothing.
  EXPECT_EQ(acts(), (std::vector<std::string>{"post 5", "post 1", "post 2"}));
  // If the adapter's own posts counted as input, each point would make the click after it look
  // like a clash with the user.
  EXPECT_FALSE(own.sampleLock(events).changed) << "our own events are not the user's";

  // App and place must agree: another app's name at a good place is refused, and so is the right
  // name at a place outside.
  PointerRequest other{"com.example.other", 300, 250, in(1)};
  EXPECT_EQ(hand(desk, other, false), AdapterError::refusedFor(Reason::regionChanged));
  PointerRequest outside{"com.example.notes", 1000, 850, in(1)};
  EXPECT_EQ(hand(desk, outside, false), AdapterError::refusedFor(Reason::regionChanged));
  desktop.setSecureInput(true);
  EXPECT_EQ(hand(desk, at, false), AdapterError::refusedFor(Reason::excluded));
  EXPECT_EQ(acts().size(), 3u) << "nothing more was posted";
}

// Access is looked up at each hand rather than kept from the take, so a change in between takes
// effect. A missing entry is refused just like `never`, while `pages` is enough for pointing.
TEST_F(Hands, NeverAtAnAppThatMayNotBeRead) {
  ASSERT_EQ(take(desk, takeNow()), std::nullopt);
  PointerRequest at{"com.example.notes", 300, 250, in(1)};
  for (auto access : {std::optional(AppAccess::Kind::never), std::optional<AppAccess::Kind>()}) {
    notesAccess = access;
    // Clears the log in each round, so that the check below sees this round's posts alone.
    desktop.clearLog();
    EXPECT_EQ(hand(desk, at, false), AdapterError::refusedFor(Reason::excluded));
    EXPECT_TRUE(acts().empty()) << "nothing was posted";
  }
  notesAccess = AppAccess::Kind::pages;
  EXPECT_EQ(hand(desk, at, false), std::nullopt);
}

// One unit of movement is enough. The refusal names the user's activity, not a changed region,
// although the cursor has also left the point.
TEST_F(Hands, AClickAfterTheUserMovedTheCursorIsRefused) {
  ASSERT_EQ(take(desk, takeNow()), std::nullopt);
  PointerRequest at{"com.example.notes", 300, 250, in(1)};
  ASSERT_EQ(hand(desk, at, false), std::nullopt);
  desktop.input(platform::event_type::mouseMoved, Point{301, 250});
  EXPECT_EQ(hand(desk, at, true), AdapterError::refusedFor(Reason::memberActive));
}

// A click on the button left a menu open under it, in a pop-up window of its app.
struct MenuHands : Hands {
  // `before` goes into `menuBefore`, which decides whether the put-back may touch the menu at all.
  void openMenu(bool before) {
    ASSERT_EQ(take(desk, takeNow()), std::nullopt);
    desktop.addChild(desktop.element("ok"), sim::node("AXMenu", "menu")
                                                .set("AXPosition", Point{120, 170})
                                                .set("AXSize", platform::Size{100, 80}));
    // The menu has to exist as a window too, because `menuShows` wants a pop-up over the centre of
    // its frame. Here the centre is (170, 210), inside the window from (120, 170) to (220, 250).
    desktop.addWindow(sim::serverWindow(20, 50001, {{120, 170}, {100, 80}},
                                        platform::windowLevelForKey(platform::window_level_key::popUpMenu)),
                      0);
    // The button's present window must equal the recorded one, or `menuToClose` leaves the menu
    // alone.
    desktop.setValue(desktop.element("ok"), "AXWindow", platform::Value(desktop.element("win")));
    saved->raised = std::pair{pid_t{50001}, el("win")};
    saved->pressed = Pressed<Element>{el("ok"), "wA", 50001, el("win"), before};
    // Drops the messages of the setup, so that `acts` begins with the put-back.
    desktop.clearLog();
  }
  std::vector<PutBackFailure> putBackWhole() { return putBack(desk, PutBackRequest{PutBackMode::whole, in(1)}); }
};

// The cancel has to come before every restore step, hence the check on the first act.
TEST_F(MenuHands, AWholePutBackClosesTheMenuTheClickOpened) {
  openMenu(false);
  EXPECT_TRUE(putBackWhole().empty());
  std::vector<std::string> done = acts();
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.front(), "performAction AXCancel");
  EXPECT_TRUE(desktop.destroyed(desktop.element("menu")));
}

// With no close planned, the menu still being open is no failure either.
TEST_F(MenuHands, AMenuOpenBeforeTheClickStays) {
  openMenu(true);
  EXPECT_TRUE(putBackWhole().empty());
  for (const auto& act : acts()) EXPECT_NE(act, "performAction AXCancel");
  EXPECT_FALSE(desktop.destroyed(desktop.element("menu")));
}

// The third look fails, so nobody can tell whether the menu is still open. `menuFailure(true,
// true, nothing)` then gives `unconfirmed`, even though the menu is in fact gone.
TEST_F(MenuHands, ACancelThatCannotBeCheckedIsUnconfirmed) {
  openMenu(false);
  int looks = 0;
  lookAgain = [&] { return ++looks <= 2; };  // planned and cancelled, then out of sight
  EXPECT_EQ(putBackWhole(), (std::vector<PutBackFailure>{PutBackFailure::unconfirmed}));
  EXPECT_TRUE(desktop.destroyed(desktop.element("menu")));
}

TEST_F(Hands, PutBackWithoutATakeTouchesNothing) {
  EXPECT_TRUE(putBack(desk, PutBackRequest{PutBackMode::whole, in(1)}).empty());
  // Checks all messages rather than `acts`, so even a read would fail this.
  EXPECT_TRUE(desktop.messages().empty());
  EXPECT_EQ(watchUpdates, 0);
}

TEST_F(Hands, PutBackRestoresInOrder) {
  ASSERT_EQ(take(desk, takeNow()), std::nullopt);
  ASSERT_EQ(hand(desk, PointerRequest{"com.example.notes", 300, 250, in(1)}, false), std::nullopt);
  // Changes the front app without any user input; with input, the put-back would count as
  // interrupted, as in the next test.
  desktop.setFrontmost(sim::kFinderPid);
  desktop.clearLog();
  EXPECT_TRUE(putBack(desk, PutBackRequest{PutBackMode::whole, in(1)}).empty());
  EXPECT_EQ(acts(), (std::vector<std::string>{"setAttributeValue AXFrontmost notes", "setAttributeValue AXMain win",
                                              "performAction AXRaise win", "setAttributeValue AXFocused field",
                                              "post 5"}));
  EXPECT_EQ(desktop.pointerLocation(), (Point{400, 400}));
  // The put-back uses up the record and the lock's pointer, so a further hand needs a new take.
  EXPECT_FALSE(saved);
  EXPECT_EQ(own.lock.pointer, std::nullopt);
}

// The key press comes before the put-back, so no step begins and there is no failure to report,
// unlike input that arrives between steps.
TEST_F(Hands, PutBackAfterTheUserActed) {
  ASSERT_EQ(take(desk, takeNow()), std::nullopt);
  ASSERT_EQ(hand(desk, PointerRequest{"com.example.notes", 300, 250, in(1)}, false), std::nullopt);
  userTypes();
  desktop.clearLog();
  EXPECT_TRUE(putBack(desk, PutBackRequest{PutBackMode::whole, in(1)}).empty()) << "interrupted: nothing to restore";
  EXPECT_TRUE(acts().empty());
  EXPECT_FALSE(saved);
}

TEST_F(Hands, PutBackStopsWhenTheUserActsDuringIt) {
  ASSERT_EQ(take(desk, takeNow()), std::nullopt);
  ASSERT_EQ(hand(desk, PointerRequest{"com.example.notes", 300, 250, in(1)}, false), std::nullopt);
  // The hook makes the user act inside the first write, which itself succeeds. The check before
  // the next step sees the movement, so the window, focus and pointer are left alone and the
  // result is `unconfirmed`.
  desktop.onSet(desktop.application(50001), "AXFrontmost", [](sim::Desktop& d, const platform::Value&) {
    d.input(platform::event_type::mouseMoved, Point{10, 10});
    return platform::AXError::success;
  });
  desktop.clearLog();
  clock.advance(0.01);
  EXPECT_EQ(putBack(desk, PutBackRequest{PutBackMode::whole, in(1)}),
            (std::vector<PutBackFailure>{PutBackFailure::unconfirmed}));
  EXPECT_EQ(acts(), (std::vector<std::string>{"setAttributeValue AXFrontmost notes"}));
  EXPECT_FALSE(saved);
}

TEST_F(Hands, PutBackListsWhatDidNotComeBack) {
  ASSERT_EQ(take(desk, takeNow()), std::nullopt);
  ASSERT_EQ(hand(desk, PointerRequest{"com.example.notes", 300, 250, in(1)}, false), std::nullopt);
  desktop.setFrontmost(sim::kFinderPid);
  // Notes no longer comes to the front when asked, so the app is listed as failed, and its window
  // and focus with it.
  desktop.setActivation(50001, std::nullopt);
  // Leaves the pointer at x 402 instead of 400, and two units off already counts as not put back.
  desktop.onPost([](sim::Desktop& d, const sim::PostedEvent&) { d.setPointer(Point{402, 400}); });
  double start = clock.uptime();
  // The deadline is two seconds away, so the wait for the front app, at least half a second, fits
  // before it.
  EXPECT_EQ(putBack(desk, PutBackRequest{PutBackMode::whole, in(2)}),
            (std::vector<PutBackFailure>{PutBackFailure::app, PutBackFailure::window, PutBackFailure::focus,
                                         PutBackFailure::pointer}));
  EXPECT_GE(clock.uptime() - start, 0.5) << "the front app is awaited";
}

// An expired request is `unconfirmed` even when it asks for nothing, and it still drops the
// record, so the second half needs its own take.
TEST_F(Hands, PutBackExpiredOrNothing) {
  ASSERT_EQ(take(desk, takeNow()), std::nullopt);
  EXPECT_EQ(putBack(desk, PutBackRequest{PutBackMode::nothing, in(0)}),
            (std::vector<PutBackFailure>{PutBackFailure::unconfirmed}));
  EXPECT_FALSE(saved);
  ASSERT_EQ(take(desk, takeNow()), std::nullopt);
  ASSERT_EQ(hand(desk, PointerRequest{"com.example.notes", 300, 250, in(1)}, false), std::nullopt);
  desktop.clearLog();
  // In time, this mode leaves the pointer where the hand moved it and reports no failure.
  EXPECT_TRUE(putBack(desk, PutBackRequest{PutBackMode::nothing, in(1)}).empty());
  EXPECT_TRUE(acts().empty());
  EXPECT_FALSE(saved);
}

}  // namespace
}  // namespace adapter
