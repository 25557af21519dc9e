#include "native/platform/run_loop.h"
#include "native/platform/semaphore.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(RunLoop, RepeatingTimerSkipsMissedFiringsAndKeepsItsPhase) {
  ManualClock clock(100.0);
  RunLoop loop(clock);
  std::vector<double> fired;
  auto timer = loop.addTimer(1.0, true, [&](Timer&) { fired.push_back(clock.uptime()); });
  loop.runFor(2.5);  // fires at 101 and 102
  ASSERT_EQ(fired, (std::vector<double>{101.0, 102.0}));
  // The loop was busy for 3.7 s: one late firing, then back on the 1 s grid.
  clock.advance(3.7);
  loop.runPending();
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_DOUBLE_EQ(timer->fireDate(), 107.0);
  loop.runUntil(107.0);
  EXPECT_EQ(fired.size(), 4u);
  EXPECT_DOUBLE_EQ(fired.back(), 107.0);
}

TEST(RunLoop, TimerInvalidatedInsideItsCallbackFinishesThatFiringOnly) {
  ManualClock clock;
  RunLoop loop(clock);
  int calls = 0;
  bool finished = false;
  loop.addTimer(0.1, true, [&](Timer& self) {
    ++calls;
    self.invalidate();
    finished = true;  // the rest of the firing still runs
  });
  loop.runFor(1.0);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(finished);
  EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(RunLoop, OneShotTimersFireOnceInFireDateOrder) {
  ManualClock clock;
  RunLoop loop(clock);
  std::vector<int> order;
  loop.postAfter(0.3, [&] { order.push_back(3); });
  loop.postAfter(0.1, [&] { order.push_back(1); });
  auto cancelled = loop.postAfter(0.2, [&] { order.push_back(2); });
  cancelled->invalidate();
  loop.runFor(1.0);
  loop.runFor(1.0);
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST(RunLoop, RemovedSourceDropsPendingDeliveries) {
  ManualClock clock;
  RunLoop loop(clock);
  std::vector<int> got;
  SourceId kept = loop.addSource();
  SourceId gone = loop.addSource();
  EXPECT_TRUE(loop.signal(gone, [&] { got.push_back(1); }));
  EXPECT_TRUE(loop.signal(kept, [&] { got.push_back(2); }));
  loop.post([&] { got.push_back(3); });
  loop.removeSource(gone);
  EXPECT_FALSE(loop.signal(gone, [&] { got.push_back(4); }));
  loop.runPending();
  EXPECT_EQ(got, (std::vector<int>{2, 3}));
}

TEST(RunLoop, SourceRemovedByAnEarlierJobLosesItsLaterDelivery) {
  ManualClock clock;
  RunLoop loop(clock);
  SourceId source = loop.addSource();
  bool delivered = false;
  loop.post([&] { loop.removeSource(source); });
  loop.signal(source, [&] { delivered = true; });
  loop.runPending();
  EXPECT_FALSE(delivered);
}

TEST(RunLoop, JobsPostedFromOtherThreadsAllRunInOrderPerThread) {
  RunLoop loop;  // real clock: run() waits for the posts
  constexpr int kThreads = 4, kJobs = 200;
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kJobs; ++i) loop.post([&, t, i] { seen[t].push_back(i); });
    });
  }
  for (auto& thread : threads) thread.join();
  loop.post([&] { loop.stop(); });
  loop.run();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), std::size_t(kJobs));
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(seen[t][i], i);
  }
}

TEST(RunLoop, RunWakesForATimerOnTheRealClockAndStopsFromAnotherThread) {
  RunLoop loop;
  std::promise<double> fired;
  double posted = systemClock().uptime();
  loop.postAfter(0.02, [&] { fired.set_value(systemClock().uptime()); });
  // The stop comes from another thread once the timer has fired.
  std::thread stopper([&] {
    double at = fired.get_future().get();
    EXPECT_GE(at - posted, 0.02);
    loop.stop();
  });
  loop.run();
  stopper.join();
}

TEST(RunLoop, ATimerSetFromAnotherThreadWakesAWaitingLoop) {
  RunLoop loop;
  std::thread runner([&] { loop.run(); });
  // Each round the loop runs out of work and waits; a timer set then must end that wait.
  // (Rounds, because the timer may also come just before the wait begins.)
  for (int round = 0; round < 20; ++round) {
    std::promise<void> idle, fired;
    loop.post([&] { idle.set_value(); });
    idle.get_future().get();
    auto timer = loop.postAfter(0.001, [&] { fired.set_value(); });
    if (fired.get_future().wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      timer->invalidate();
      ADD_FAILURE() << "round " << round;
      break;
    }
  }
  loop.stop();
  runner.join();
}

TEST(Semaphore, DeadlineWaitsOnRealAndManualClocks) {
  Semaphore semaphore;
  Clock& real = systemClock();
  double start = real.uptime();
  EXPECT_FALSE(semaphore.waitUntil(real, start + 0.05));
  EXPECT_GE(real.uptime() - start, 0.05);
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    semaphore.signal();
  });
  EXPECT_TRUE(semaphore.waitUntil(real, real.uptime() + 5.0));
  late.join();

  // A manual clock jumps to the deadline when nothing comes, and not when it does.
  ManualClock manual(10.0);
  EXPECT_FALSE(semaphore.waitUntil(manual, 11.0));
  EXPECT_DOUBLE_EQ(manual.uptime(), 11.0);
  semaphore.signal();
  semaphore.signal();
  EXPECT_TRUE(semaphore.waitUntil(manual, 20.0));
  EXPECT_TRUE(semaphore.waitUntil(manual, 20.0));  // counted
  EXPECT_DOUBLE_EQ(manual.uptime(), 11.0);
  EXPECT_FALSE(semaphore.waitUntil(manual, 5.0));  // a past deadline does not move the clock back
  EXPECT_DOUBLE_EQ(manual.uptime(), 11.0);
}

}  // namespace
}  // namespace platform
