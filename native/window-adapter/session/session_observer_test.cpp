/*
 * Checks how facts about the login session become one locked or unlocked answer, and when that
 * answer is sent on. The tests climb in three layers: SessionState gets its facts by hand,
 * readSession takes them from a simulated desktop, and SessionObserver repeats that reading on a
 * run loop. Time comes from a manual clock, so timers fire just when a test runs the loop far
 * enough. A fact that cannot be read counts as locked throughout, and an unchanged answer is not
 * repeated.
 */
#include "native/window-adapter/session/session_observer.h"

#include <gtest/gtest.h>

#include "native/platform/sim/desktop.h"

namespace adapter {
namespace {

using platform::Value;
namespace sim = platform::sim;
namespace note = platform::workspace_note;

TEST(SessionState, LockAnswerForEachCombinationOfFacts) {
  // The first row is the unlocked baseline, and every later row departs from it in a single fact,
  // so a failure names the fact that was misjudged.
  const std::optional<std::string> app = "com.example.notes";
  struct Case {
    const char* what;
    bool switchedOut, screensAsleep;
    // An empty optional stands for a fact that could not be read, and it must lock just as a bad
    // value does. For the front app the two kinds of emptiness differ: "" is an app without a
    // bundle id and stays unlocked, while nullopt means no front app and locks.
    std::optional<bool> onConsole, loginDone, displayAwake;
    std::optional<std::string> frontmost;
    std::optional<bool> saver;
    bool locked;
  } cases[] = {
      {"everything good", false, false, true, true, true, app, false, false},
      {"front app without bundle id", false, false, true, true, true, "", false, false},
      {"login window in front", false, false, true, true, true, kLoginWindowBundle, false, true},
      {"login window id compared exactly", false, false, true, true, true, "com.apple.LoginWindow", false, false},
      {"screen saver up", false, false, true, true, true, app, true, true},
      {"saver unknown", false, false, true, true, true, app, std::nullopt, true},
      {"no frontmost app", false, false, true, true, true, std::nullopt, false, true},
      {"not on console", false, false, false, true, true, app, false, true},
      {"on console unknown", false, false, std::nullopt, true, true, app, false, true},
      {"login not done", false, false, true, false, true, app, false, true},
      {"login done unknown", false, false, true, std::nullopt, true, app, false, true},
      {"displays asleep", false, false, true, true, false, app, false, true},
      {"displays unknown", false, false, true, true, std::nullopt, app, false, true},
      {"switched out", true, false, true, true, true, app, false, true},
      {"screens asleep", false, true, true, true, true, app, false, true},
  };
  for (auto& c : cases) {
    // The state is new for each row because change() answers only the first time or on a flip; a
    // shared state would give nullopt for rows that agree with the one before.
    SessionState state;
    state.switchedOut = c.switchedOut;
    state.screensAsleep = c.screensAsleep;
    EXPECT_EQ(state.change(c.onConsole, c.loginDone, c.displayAwake, c.frontmost, c.saver), c.locked) << c.what;
    EXPECT_EQ(state.isLocked(), c.locked) << c.what;
  }
}

TEST(SessionState, AnswersOnlyTheFirstTimeAndOnFlips) {
  SessionState state;
  EXPECT_TRUE(state.isLocked());  // unknown reads as locked
  const std::optional<std::string> app = "x";
  // The first call answers even when nothing was known before, so a receiver always gets a
  // starting value.
  EXPECT_EQ(state.change(true, true, true, app, false), false);
  EXPECT_EQ(state.change(true, true, true, app, false), std::nullopt);
  EXPECT_EQ(state.change(true, true, true, app, true), true);
  // The saver is gone but the console fact is now unknown. The reason for the lock changed while
  // the answer did not, so nothing is reported.
  EXPECT_EQ(state.change(std::nullopt, true, true, app, false), std::nullopt);  // still locked
  EXPECT_EQ(state.change(true, true, true, app, false), false);
}

// The facts as read from a desktop, after one change to the standard scene.
TEST(SessionFacts, ReadFromTheDesktop) {
  // The layer of 1000 is what makes this window lock the session; the observer test below gets the
  // same result with empty bounds. Several rows share this object by reference.
  sim::WindowSpec saver = sim::serverWindow(9, 50010, {{0, 0}, {1440, 900}}, 1000);
  struct Case {
    const char* what;
    std::function<void(sim::Desktop&)> change;
    bool locked;
  } cases[] = {
      {"standard scene", [](sim::Desktop&) {}, false},
      {"no session dictionary", [](sim::Desktop& d) { d.setSession(std::nullopt); }, true},
      {"on-console key missing",
       [](sim::Desktop& d) { d.setSession(Value(platform::Dictionary{{platform::session_key::loginDone, true}})); }, true},
      {"on-console holds a number", [](sim::Desktop& d) { d.setSessionValue(platform::session_key::onConsole, 1); }, true},
      {"login not done", [](sim::Desktop& d) { d.setSessionValue(platform::session_key::loginDone, false); }, true},
      {"no online display", [](sim::Desktop& d) { d.setDisplays({}); }, true},
      {"display list fails", [](sim::Desktop& d) { d.setDisplayListFails(true); }, true},
      {"the only display asleep", [](sim::Desktop& d) { d.setDisplayAsleep(1, true); }, true},
      {"one of two displays asleep",
       [](sim::Desktop& d) { d.setDisplays({sim::display(1, true), sim::display(2)}); }, false},
      {"no frontmost app", [](sim::Desktop& d) { d.setFrontmost(std::nullopt); }, true},
      {"front app without bundle id",
       [](sim::Desktop& d) {
         d.launch(sim::app(50001, std::nullopt, "Tool"));
         d.setFrontmost(50001);
       },
       false},
      {"login window in front",
       [](sim::Desktop& d) {
         d.launch(sim::app(50002, kLoginWindowBundle, "loginwindow"));
         d.setFrontmost(50002);
       },
       true},
      {"saver window on screen", [&](sim::Desktop& d) { d.addWindow(saver); }, true},
      {"saver window off screen",
       [&](sim::Desktop& d) {
         // The row changes a copy, since the saver captured by reference is used again by the next
         // row.
         auto hidden = saver;
         hidden.onScreen = false;
         d.addWindow(hidden);
       },
       false},
      {"a window without layer before the saver",
       [&](sim::Desktop& d) {
         d.addWindow(saver);
         // Position 0 lists this window ahead of the saver, so the reader meets an entry without a
         // layer first. That must not end in an unlocked answer.
         d.addWindow(sim::serverWindow(3, 50011, {}, std::nullopt), 0);
       },
       true},
      {"a window without layer on a desktop element is left out",
       [&](sim::Desktop& d) {
         auto desktopIcons = sim::serverWindow(3, 1, {}, std::nullopt);
         // The same missing layer does no harm here: a desktop element is not among the windows
         // the reader judges.
         desktopIcons.desktopElement = true;
         d.addWindow(desktopIcons);
       },
       false},
      {"window list fails", [](sim::Desktop& d) { d.setWindowListFails(true); }, true},
      {"window list entry not a dictionary",
       [](sim::Desktop& d) { d.setWindowListOverride(Value(platform::Array{Value(1)})); }, true},
      {"window list not a list", [](sim::Desktop& d) { d.setWindowListOverride(Value("x")); }, true},
      {"layer as an integral real",
       [](sim::Desktop& d) {
         // The override replaces the whole list with one entry that holds nothing but a layer. A
         // real of 0.0 is taken as layer 0 and stays unlocked, while the 0.5 in the next row is no
         // whole layer and locks.
         d.setWindowListOverride(Value(platform::Array{Value(platform::Dictionary{{platform::window_key::layer, 0.0}})}));
       },
       false},
      {"layer as a fractional real",
       [](sim::Desktop& d) {
         d.setWindowListOverride(Value(platform::Array{Value(platform::Dictionary{{platform::window_key::layer, 0.5}})}));
       },
       true},
  };
  for (auto& c : cases) {
    sim::Desktop desktop;
    c.change(desktop);
    platform::Platform platform = desktop.platform();
    SessionState state;
    // With a new state the first reading has to answer, so a nullopt here would fail the row as
    // well.
    EXPECT_EQ(readSession(platform, state), c.locked) << c.what;
  }
}

// The member order matters. The desktop and the loop are built from the clock, and the observer
// comes last so that it is destroyed first, while the loop and the list its callback writes to
// still exist. The callback holds `this`, so an object must not be moved or copied after start().
struct Observed {
  platform::ManualClock clock;
  sim::Desktop desktop{sim::Scene::standard(), clock};
  platform::RunLoop loop{clock};
  std::vector<bool> sent;
  std::optional<SessionObserver> observer;

  void start() {
    // std::get throws if the observer sends any message other than a session one, so a stray
    // message fails the test too.
    observer.emplace([this](const Message& m) { sent.push_back(std::get<Message::Session>(m.payload).locked); },
                     desktop.platform(), loop);
  }
};

TEST(SessionObserver, SendsOnceAtStartThenOnlyOnFlipsOfThePoll) {
  Observed o;
  o.start();
  EXPECT_EQ(o.sent, (std::vector<bool>{false}));  // during construction
  // Three timer firings pass here with the same facts, and none of them may send.
  o.loop.runFor(3.0);
  EXPECT_EQ(o.sent.size(), 1u);

  o.desktop.addWindow(sim::serverWindow(9, 50010, {}, 1000));
  // The polls come one second apart. The loop stands at 3.0, so this run ends at 3.99, just short
  // of the firing at 4.0, and the next 0.02 seconds carry it past.
  o.loop.runFor(0.99);
  EXPECT_EQ(o.sent.size(), 1u);  // the timer has not fired yet
  o.loop.runFor(0.02);
  EXPECT_EQ(o.sent, (std::vector<bool>{false, true}));
  o.desktop.removeWindow(9);
  o.loop.runFor(1.0);
  EXPECT_EQ(o.sent, (std::vector<bool>{false, true, false}));
}

TEST(SessionObserver, NotificationsSetTheFlagsAndPollAtOnce) {
  Observed o;
  o.start();
  o.desktop.postWorkspace(note::sessionDidResignActive);
  // runPending does not move the clock, so the new answer can only come from the notification and
  // not from the timer.
  o.loop.runPending();
  EXPECT_EQ(o.sent, (std::vector<bool>{false, true}));
  EXPECT_TRUE(o.observer->state().switchedOut);
  // Five polls read a desktop that looks unlocked, yet the switched-out flag keeps the state
  // locked until the opposite notification clears it.
  o.loop.runFor(5.0);  // the flag holds: nothing new
  EXPECT_EQ(o.sent.size(), 2u);
  o.desktop.postWorkspace(note::sessionDidBecomeActive);
  o.loop.runPending();
  EXPECT_EQ(o.sent, (std::vector<bool>{false, true, false}));

  o.desktop.postWorkspace(note::screensDidSleep);
  // The loop runs between sleep and wake so that the lock is seen and sent before the wake undoes
  // it.
  o.loop.runPending();
  o.desktop.postWorkspace(note::screensDidWake);
  o.loop.runPending();
  EXPECT_EQ(o.sent, (std::vector<bool>{false, true, false, true, false}));

  // An app activation changes no flag, but the poll sees the new front app.
  o.desktop.launch(sim::app(50002, kLoginWindowBundle, "loginwindow"));
  o.desktop.setFrontmost(50002);
  o.loop.runPending();
  EXPECT_EQ(o.sent.back(), true);
  // Five answers went before, so a size of 6 means that the launch and the change of front app
  // together sent just one more.
  EXPECT_EQ(o.sent.size(), 6u);
}

TEST(SessionObserver, LockedPollsAndSendsOnlyOnChange) {
  Observed o;
  o.start();
  // The loop never runs in this test. Whatever is sent after the start therefore comes from
  // locked() itself, which reads the facts anew on each call.
  EXPECT_FALSE(o.observer->locked());
  EXPECT_FALSE(o.observer->locked());
  EXPECT_EQ(o.sent.size(), 1u);
  o.desktop.setDisplayAsleep(1, true);
  EXPECT_TRUE(o.observer->locked());  // the read itself sends
  EXPECT_TRUE(o.observer->locked());
  EXPECT_EQ(o.sent, (std::vector<bool>{false, true}));
}

TEST(SessionObserver, ACustomReaderThatReportsNothingSendsNothing) {
  platform::ManualClock clock;
  sim::Desktop desktop(sim::Scene::standard(), clock);
  platform::RunLoop loop(clock);
  int reads = 0, sent = 0;
  SessionObserver observer([&](const Message&) { ++sent; }, desktop.platform(), loop,
                           [&](SessionState&) -> std::optional<bool> {
                             // The reader leaves the state untouched and reports no change, so the
                             // observer has nothing to send and the state keeps its unknown,
                             // locked start.
                             ++reads;
                             return std::nullopt;
                           });
  // The first read happens at 0, the others at 1.0 and 2.0; the run ends at 2.5, before a fourth.
  loop.runFor(2.5);
  EXPECT_EQ(reads, 3);  // construction and two timer firings
  EXPECT_EQ(sent, 0);
  EXPECT_TRUE(observer.locked());  // unknown stays locked
}

TEST(SessionObserver, DestructionStopsTimerAndDropsPendingNotifications) {
  Observed o;
  o.start();
  o.desktop.postWorkspace(note::sessionDidResignActive);  // queued, not yet run
  o.observer.reset();
  // The run covers both the queued notification and three would-be polls, and neither may reach
  // the destroyed observer.
  o.loop.runFor(3.0);
  EXPECT_EQ(o.sent, (std::vector<bool>{false}));
  EXPECT_EQ(o.loop.timerCount(), 0u);
}

}  // namespace
}  // namespace adapter
