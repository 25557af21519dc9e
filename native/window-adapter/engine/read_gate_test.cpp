#include "native/window-adapter/engine/read_gate.h"

#include <gtest/gtest.h>

#include <thread>

namespace adapter {
namespace {

using namespace std::chrono_literals;

TEST(ReadGateTest, OldPermitsAreRefused) {
  auto gate = ReadGate::make();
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
  auto gate = ReadGate::make();
  auto permit = gate->permit();
  auto held = permit.hold(std::string("a"));
  EXPECT_TRUE(permit.update(held, [](std::string& v) { v += "b"; }));
  EXPECT_EQ(permit.run([] { return 7; }), 7);
  EXPECT_EQ(permit.ifCurrent([] { return 8; }), 8);
  EXPECT_EQ(gate->take(held), "ab");
  EXPECT_EQ(gate->take(held), std::nullopt);
  EXPECT_FALSE(permit.update(held, [](std::string& v) { v += "c"; }));
}

TEST(ReadGateTest, AdvanceWaitsForRunningReadsWithinItsTime) {
  for (auto [runs, within, drained] : {std::tuple{300ms, 1.0, true}, std::tuple{1500ms, 0.4, false},
                                       std::tuple{300ms, 0.0, false}}) {
    auto gate = ReadGate::make();
    auto permit = gate->permit();
    auto held = permit.hold(0);
    std::atomic<bool> inside{false};
    std::thread reader([&] {
      permit.run([&] {
        inside = true;
        std::this_thread::sleep_for(runs);
        return 0;
      });
    });
    while (!inside) std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(gate->advance(within), drained);
    auto waited = std::chrono::steady_clock::now() - start;
    if (drained) EXPECT_LT(waited, 900ms);
    else EXPECT_GE(waited, std::chrono::duration<double>(within) - 50ms);
    reader.join();
    EXPECT_FALSE(permit.update(held, [](int& v) { v = 1; }));
  }
}

}  // namespace
}  // namespace adapter
