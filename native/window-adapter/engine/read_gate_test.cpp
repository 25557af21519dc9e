#include "native/window-adapter/engine/read_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

namespace adapter {
namespace {

TEST(ReadGateTest, OldPermitsAreRefused) {
  platform::ManualClock clock;
  auto gate = ReadGate::make(clock);
  auto old = gate->permit();
  auto held = old.hold(1);
  ASSERT_TRUE(held);
  EXPECT_TRUE(gate->advance(0));
  bool ran = false;
  EXPECT_EQ(old.run([&] { return ran = true; }), std::nullopt);
  EXPECT_FALSE(ran);
  EXPECT_EQ(old.hold(2), nullptr);
  EXPECT_FALSE(old.update(held, [](int& v) { v = 5; }));
  EXPECT_FALSE(old.isCurrent());
  EXPECT_EQ(old.ifCurrent([] { return 1; }), std::nullopt);
  EXPECT_EQ(gate->take(held), std::nullopt);  // dropped by the advance
}

TEST(ReadGateTest, HeldValuesPublishOnce) {
  platform::ManualClock clock;
  auto gate = ReadGate::make(clock);
  auto permit = gate->permit();
  auto held = permit.hold(std::string("a"));
  EXPECT_TRUE(permit.update(held, [](std::string& v) { v += "b"; }));
  EXPECT_EQ(permit.run([] { return 7; }), 7);
  EXPECT_EQ(permit.ifCurrent([] { return 8; }), 8);
  EXPECT_EQ(gate->take(held), "ab");
  EXPECT_EQ(gate->take(held), std::nullopt);
  EXPECT_FALSE(permit.update(held, [](std::string& v) { v += "c"; }));
}

// The read inside moves the manual clock by `runs` once the epoch has moved; one that
// outlasts the wait ends only after the advance has given up on it.
TEST(ReadGateTest, AdvanceWaitsForRunningReadsWithinItsTime) {
  for (auto [runs, within, drained] : {std::tuple{0.3, 1.0, true}, std::tuple{1.0, 1.0, false},
                                       std::tuple{1.5, 0.4, false}, std::tuple{0.3, 0.0, false}}) {
    platform::ManualClock clock;
    auto gate = ReadGate::make(clock);
    auto permit = gate->permit();
    auto held = permit.hold(0);
    std::atomic<bool> inside{false}, advanced{false}, finished{false};
    std::thread reader([&, runs = runs, drained = drained] {
      permit.run([&] {
        inside = true;
        while (permit.isCurrent()) std::this_thread::yield();
        clock.advance(runs);
        if (!drained)
          while (!advanced) std::this_thread::yield();
        finished = true;
        return 0;
      });
    });
    while (!inside) std::this_thread::yield();
    double start = clock.uptime();
    EXPECT_EQ(gate->advance(within), drained) << runs << " " << within;
    EXPECT_EQ(finished.load(), drained);
    advanced = true;
    if (within > 0) {
      EXPECT_NEAR(clock.uptime() - start, runs, 1e-9);
    }
    reader.join();
    EXPECT_FALSE(permit.update(held, [](int& v) { v = 1; }));
  }
}

}  // namespace
}  // namespace adapter
