/*
 * Checks the sampling, held-state and counting rules with hand-made readings, and the posting path
 * against a simulated desktop. Most InputClock tests feed one clock several samples in a row,
 * because each result depends on the moments and counters stored by the sample before it. The
 * desktop tests run on a manual clock that the code's own waits move forward, so a timeout can be
 * measured.
 */
#include "native/window-adapter/input/own_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "native/platform/sim/desktop.h"

namespace adapter {
namespace {

using Kind = InputClock::Kind;
using platform::Point;

// Seconds since the last event, as the system reports them at a moment: each
// type's last event at the moment in `at` (boot by default), or a raw answer.
struct Counts {
  std::map<std::uint32_t, std::uint32_t> count;
  std::map<std::uint32_t, double> at;
  std::map<std::uint32_t, double> raw;
  // Gives no clock, so each answer is taken at now and the stored moment comes out as the one in
  // at: 997 seen from 1000 is an answer of 3, and 1000 - 3 is 997 again.
  std::vector<Kind> sample(InputClock& clock, double now) {
    return clock.sample(now, [&](std::uint32_t t) { return count[t]; }, [&](std::uint32_t t) {
      if (raw.count(t)) return raw[t];
      return now - (at.count(t) ? at[t] : 0.0);
    });
  }
};

TEST(InputClock, FirstSampleLearnsThenKindsInOrder) {
  InputClock clock;
  Counts c;
  c.at[10] = 997;
  c.at[5] = 999;
  EXPECT_TRUE(c.sample(clock, 1000).empty());
  EXPECT_EQ(clock.latest, 999) << "the newest last-event moment";

  // Type 5 changes by its counter alone, its moment staying at 999, so latest comes from the key's
  // 1000.5.
  c.count[5] = 1;  // a mouse move
  c.at[10] = 1000.5;  // and a key, seen only by its moment
  EXPECT_EQ(c.sample(clock, 1001), (std::vector<Kind>{Kind::keyboard, Kind::quiet}));
  EXPECT_EQ(clock.latest, 1000.5);
  EXPECT_TRUE(clock.keyDown()) << "a key down later than the last key up";
  // The same readings again hold nothing new.
  EXPECT_TRUE(c.sample(clock, 1001).empty());
}

TEST(InputClock, KeysThatNeverWentDownAreNotHeld) {
  // Both report the time since boot, read a few microseconds apart.
  InputClock clock;
  clock.last[10] = 0.000002;
  clock.last[11] = 0.000001;
  EXPECT_FALSE(clock.keyDown());
  EXPECT_FALSE(InputClock{}.keyDown());
  // 6.1 ms against 0.001 ms is beyond the 5 ms slack; no reading time is stored, so none is added.
  clock.last[10] = 0.0061;
  EXPECT_TRUE(clock.keyDown());
}

TEST(InputClock, LastEventMovesCountOnlyBeyondFiveMilliseconds) {
  InputClock clock;
  Counts c;
  c.at[1] = 990;
  c.sample(clock, 1000);
  c.at[1] = 990.004;
  EXPECT_TRUE(c.sample(clock, 1000).empty());
  // The uncounted 990.004 was stored all the same, so this step is measured from there: 5.5 ms,
  // not 9.5.
  c.at[1] = 990.0095;
  EXPECT_EQ(c.sample(clock, 1000), (std::vector<Kind>{Kind::pointer}));
}

TEST(InputClock, APauseWhileReadingIsNoInput) {
  // The system answers against its own clock; a thread paused for 10 ms between
  // reading the clock and asking must not see the last events move.
  InputClock clock;
  double system = 1000;
  bool paused = true;
  auto sample = [&] {
    return clock.sample(system, [](std::uint32_t) { return 0u; }, [&](std::uint32_t t) {
      // Each answer comes 10 ms after the clock was read, so the pointer event is stored as 989.99
      // with a reading time of 0.01. The unpaused sample then finds 990, within 989.99 + 0.01 +
      // 0.005.
      if (paused) system += 0.01;
      return t == 1 ? system - 990 : system;  // a pointer event at 990; the others never, so since boot
    }, [&] { return system; });
  };
  sample();
  paused = false;
  EXPECT_TRUE(sample().empty());
  EXPECT_FALSE(clock.keyDown()) << "a key that never went down, read after a pause";
  system += 1;
  // Forgets the moments but keeps the counters, so the next sample isn't treated as a first one.
  clock.last.clear();
  paused = true;
  sample();  // key down read before the pause of key up's reading: still one moment
  EXPECT_FALSE(clock.keyDown());
}

TEST(InputClock, UnreadableSinceKeepsTheLastAndCountsNow) {
  for (double bad : {-1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    InputClock clock;
    Counts c;
    c.at[13] = 996;
    c.sample(clock, 1000);
    c.raw[13] = bad;
    // The counter has to change too, since a rejected answer can't show an event by itself.
    c.count[13] = 2;
    EXPECT_EQ(c.sample(clock, 1010), (std::vector<Kind>{Kind::other}));
    EXPECT_EQ(clock.last.at(13), 996);
    EXPECT_EQ(clock.latest, 1010);
  }
}

TEST(Held, ButtonsKeysAndCountedModifiers) {
  EXPECT_FALSE(isHeld(0, 0x10000 | 0x200000, false)) << "caps lock and the numeric pad";
  EXPECT_TRUE(isHeld(0, 0x100000, false));
  EXPECT_TRUE(isHeld(4, 0, false));
  EXPECT_TRUE(isHeld(0, 0, true));
  EXPECT_TRUE(near(Point{1, 1}, {2, 2}));
  EXPECT_FALSE(near(Point{1, 1}, {2.0001, 2}));
  EXPECT_FALSE(near(std::nullopt, {0, 0}));
}

TEST(LockInput, NoteAndActivity) {
  LockInput lock;
  EXPECT_FALSE(lock.note({}, false, std::nullopt, 5)) << "no expected pointer: the pointer is not looked at";
  lock.pointer = Point{10, 10};
  EXPECT_TRUE(lock.note({}, false, std::nullopt, 6)) << "an unreadable pointer counts as moved";
  EXPECT_EQ(lock.pointer, (Point{10, 10}));
  EXPECT_TRUE(lock.note({}, false, Point{12, 10}, 7));
  EXPECT_EQ(lock.pointer, (Point{12, 10}));
  EXPECT_TRUE(lock.note({}, true, Point{12, 10}, 8)) << "a held flip";
  EXPECT_TRUE(lock.note({}, false, Point{12, 10}, 9)) << "and back";
  // One point off on each axis is still near, so the count stays at 4.
  EXPECT_FALSE(lock.note({}, false, Point{13, 11}, 10));
  EXPECT_EQ(lock.inputs, 4u);
  EXPECT_EQ(lock.activity(9.25), (Activity{false, 250, 4}));
  // A time before the latest input gives zero idle, not a negative one.
  EXPECT_EQ(lock.activity(8), (Activity{false, 0, 4}));
  EXPECT_EQ(LockInput{}.activity(8).idleMs, std::nullopt);
}

struct OnDesktop : ::testing::Test {
  platform::ManualClock clock;
  platform::sim::Desktop desktop{platform::sim::Scene::standard(), clock};
  SystemEvents events{desktop, clock};
};

TEST_F(OnDesktop, PostedEventsAreLoggedAndNeverCountAsTheUsers) {
  OwnInput own;
  // Learns the starting counters, so that later samples have something to compare with.
  own.sampleLock(events);
  own.lock.pointer = Point{100, 100};
  EXPECT_FALSE(own.post({}, events));
  EXPECT_TRUE(desktop.postedEvents().empty());
  EXPECT_TRUE(own.post(clickEvents({30, 40}), events));
  auto posted = desktop.postedEvents();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].tap, platform::EventTap::session);
  EXPECT_EQ(posted[0].event, (platform::MouseEvent{1, {30, 40}, 0, 1, platform::event_source_state::privateState}));
  EXPECT_EQ(posted[1].event.type, 2u);
  EXPECT_EQ(own.lock.pointer, (Point{30, 40}));
  EXPECT_FALSE(own.sampleLock(events).changed) << "our own click is not the user's";

  desktop.input(platform::event_type::mouseMoved, Point{300, 300});
  clock.advance(1);
  auto sampled = own.sampleLock(events);
  EXPECT_TRUE(sampled.changed);
  EXPECT_EQ(sampled.kinds, (std::vector<Kind>{Kind::quiet}));
}

TEST_F(OnDesktop, APostWaitsHalfASecondForAPointerThatNeverLands) {
  OwnInput own;
  // Puts the pointer back after each post, so it never comes near (50, 50).
  desktop.onPost([](platform::sim::Desktop& d, const platform::sim::PostedEvent&) { d.setPointer(Point{0, 0}); });
  double start = clock.uptime();
  EXPECT_TRUE(own.post({{platform::event_type::mouseMoved, {50, 50}}}, events));
  EXPECT_GE(clock.uptime() - start, 0.5);
  // The wait goes in 2 ms steps, so it overruns the half second only slightly.
  EXPECT_LT(clock.uptime() - start, 0.51);
  EXPECT_EQ(own.lock.pointer, std::nullopt) << "no take: the lock expects no pointer";

  // With no event made, post returns false before it starts to wait.
  desktop.setEventCreationFails(true);
  EXPECT_FALSE(own.post({{platform::event_type::mouseMoved, {50, 50}}}, events));
}

}  // namespace
}  // namespace adapter
