/*
 * Checks the runtime's coroutine primitives and its child-process handling by running each test
 * body as a coroutine on a fresh io_context. Where a test needs a second party, the body spawns it
 * on the same context. One thread drives both, so the other side advances only while the body is
 * suspended: the short sleeps before assertions are handover points, and the shared locals need no
 * locks. Spawned coroutines hold those locals by reference, so a body must let them finish before
 * it returns.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "relay/runtime/child.h"
#include "relay/runtime/mutex.h"
#include "relay/runtime/oneshot.h"
#include "relay/runtime/queue.h"
#include "relay/runtime/watch.h"
#include "relay/runtime/within.h"

namespace {

using namespace std::chrono_literals;
using asio::awaitable;

// Runs `body` to completion on a fresh runtime; fails the test if it does not
// finish within a generous bound.
template <class F>
void run(F body) {
  asio::io_context io;
  bool done = false;
  asio::co_spawn(io, [&]() -> awaitable<void> {
    // An exception out of `body` skips the next line, and the detached token drops it, so it shows
    // up as `done` still false, just like a hang.
    co_await body(io);
    done = true;
  }, asio::detached);
  // Returns as soon as no work is left, so a passing test does not spend the whole bound.
  io.run_for(10s);
  EXPECT_TRUE(done);
}

TEST(Within, GivesTheValueOrNothingAndCancelsTheLoser) {
  run([](asio::io_context& io) -> awaitable<void> {
    auto quick = [](int v) -> awaitable<int> {
      co_await runtime::sleep_for(1ms);
      co_return v;
    };
    auto got = co_await runtime::within(1s, quick(7));
    EXPECT_EQ(got, 7);

    // A wait that never ends is cancelled when the limit strikes, and sees it.
    runtime::Watch<int> watch(io.get_executor(), 0);
    bool saw_cancel = false;
    // The closure is a named local because the coroutine reaches its captures through it: it must
    // live until within() has returned.
    auto forever = [&]() -> awaitable<int> {
      bool changed = co_await watch.changed(watch.version());
      // The version stays 0 and nobody closes the watch, so false can come from cancellation
      // alone. The 1 returned afterwards is discarded, because the sleep finished first.
      saw_cancel = !changed;
      co_return 1;
    };
    auto start = std::chrono::steady_clock::now();
    auto none = co_await runtime::within(20ms, forever());
    EXPECT_FALSE(none);
    EXPECT_TRUE(saw_cancel);
    // A lower bound only: a loaded machine may end the wait later, but it must not end early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    // A variant value comes back whole, whichever case it holds.
    auto second = []() -> awaitable<std::variant<int, std::string>> { co_return std::string("two"); };
    auto boxed = co_await runtime::within(1s, second());
    EXPECT_TRUE(boxed && std::get<std::string>(*boxed) == "two");
    {
      auto got_ = co_await runtime::within(1s, runtime::sleep_for(1ms));
      EXPECT_TRUE(got_);
    }
    {
      auto got_ = co_await runtime::within(1ms, runtime::sleep_for(1s));
      EXPECT_FALSE(got_);
    }
  });
}

TEST(Mutex, HandsTheLockOnInArrivalOrderAndSkipsCancelledWaiters) {
  run([](asio::io_context& io) -> awaitable<void> {
    runtime::Mutex mutex(io.get_executor());
    std::vector<int> order;
    auto first = co_await mutex.lock();
    EXPECT_TRUE(first);
    EXPECT_FALSE(mutex.try_lock());
    runtime::OneShot<int> finished(io.get_executor());
    int running = 3;
    for (int i = 0; i < 3; ++i) {
      // `i` is copied because the loop moves on before the coroutine is done with it. The rest is
      // held by reference, which holds good because the body awaits `finished` before it leaves.
      asio::co_spawn(io, [&, i]() -> awaitable<void> {
        if (i == 1) {
          // This waiter gives up before its turn; the lock must skip it.
          auto guard = co_await runtime::within(5ms, mutex.lock());
          EXPECT_FALSE(guard);
        } else {
          auto guard = co_await mutex.lock();
          EXPECT_TRUE(guard);
          // The guard dies at the end of this block, before `running` drops, so the lock is
          // already free when the last coroutine sets `finished`.
          order.push_back(i);
          co_await runtime::sleep_for(1ms);
        }
        if (--running == 0) finished.set(0);
      }, asio::detached);
    }
    // Long enough for all three to queue and for waiter 1 to reach its 5ms limit and leave, so the
    // unlock finds 0 and 2 in line.
    co_await runtime::sleep_for(20ms);
    // Must come before the wait on `finished`: with the guard still held, waiters 0 and 2 would
    // stay queued and the count would not reach zero.
    first.unlock();
    co_await finished.wait();
    EXPECT_EQ(order, (std::vector<int>{0, 2}));
    EXPECT_FALSE(mutex.locked());
    EXPECT_TRUE(mutex.try_lock());
  });
}

TEST(Watch, ReportsNewVersionsAndTheClose) {
  run([](asio::io_context& io) -> awaitable<void> {
    runtime::Watch<bool> watch(io.get_executor(), false);
    // Taken before the setter is spawned, so a change at any later moment differs from it: `seen`
    // is 0 and set() makes the version 1.
    auto seen = watch.version();
    asio::co_spawn(io, [&]() -> awaitable<void> {
      co_await runtime::sleep_for(2ms);
      watch.set(true);
    }, asio::detached);
    {
      auto got_ = co_await watch.changed(seen);
      EXPECT_TRUE(got_);
    }
    EXPECT_TRUE(watch.get());
    seen = watch.version();
    {
      // The value is already true, so this returns without suspending.
      auto got_ = co_await watch.wait_for([](bool v) { return v; });
      EXPECT_TRUE(got_);
    }
    asio::co_spawn(io, [&]() -> awaitable<void> {
      co_await runtime::sleep_for(2ms);
      watch.close();
    }, asio::detached);
    {
      // close() leaves the version at 1, equal to `seen`, so the wait ends with nothing newer to
      // report.
      auto got_ = co_await watch.changed(seen);
      EXPECT_FALSE(got_);
    }
    {
      auto got_ = co_await watch.wait_for([](bool v) { return !v; });
      EXPECT_FALSE(got_);
    }
  });
}

TEST(Queue, BoundsPushesAndDrainsBeforeItReportsTheClose) {
  run([](asio::io_context& io) -> awaitable<void> {
    runtime::Queue<std::string> queue(io.get_executor(), 2);
    EXPECT_TRUE(queue.try_push("a"));
    {
      auto got_ = co_await queue.push("b");
      EXPECT_TRUE(got_);
    }
    EXPECT_FALSE(queue.try_push("x"));
    // A push into a full queue waits for room.
    bool pushed = false;
    asio::co_spawn(io, [&]() -> awaitable<void> { pushed = co_await queue.push("c"); }, asio::detached);
    co_await runtime::sleep_for(2ms);
    EXPECT_FALSE(pushed);
    {
      auto got_ = co_await queue.pop();
      EXPECT_EQ(got_, "a");
    }
    // The pop made room and cancelled the pusher's timer, but the pusher resumes only once this
    // coroutine suspends.
    co_await runtime::sleep_for(1ms);
    EXPECT_TRUE(pushed);
    queue.close();
    {
      // "b" and "c" fill the queue again, yet this does not wait for room: a closed queue refuses
      // at once.
      auto got_ = co_await queue.push("late");
      EXPECT_FALSE(got_);
    }
    {
      auto got_ = co_await queue.pop();
      EXPECT_EQ(got_, "b");
    }
    {
      auto got_ = co_await queue.pop();
      EXPECT_EQ(got_, "c");
    }
    {
      auto got_ = co_await queue.pop();
      EXPECT_EQ(got_, std::nullopt);
    }

    // A pop cancelled by a time limit takes nothing out.
    runtime::Queue<int> other(io.get_executor(), 4);
    {
      // The result is an optional inside an optional; the outer one is empty because the limit
      // struck, whatever pop() itself gave.
      auto got_ = co_await runtime::within(2ms, other.pop());
      EXPECT_FALSE(got_);
    }
    other.try_push(5);
    {
      auto got_ = co_await other.pop();
      EXPECT_EQ(got_, 5);
    }
  });
}

// The consumer takes an item at once only while it is idle and nothing is
// queued: what it leaves of an item, and everything after, keeps its order.
TEST(Queue, AnIdleConsumerTakesItemsAtOnceAndNeverOvertakes) {
  run([](asio::io_context& io) -> awaitable<void> {
    runtime::Queue<std::string> queue(io.get_executor(), 4);
    std::string taken;
    {
      // Takes two characters per offer: "ab" is used up and gives true, while "cdef" adds "cd" to
      // `taken`, is cut to "ef" and gives false.
      runtime::AtOnce<std::string> at_once(queue, [&](std::string& item) {
        taken += item.substr(0, 2);
        item.erase(0, 2);
        return item.empty();
      });
      EXPECT_TRUE(queue.try_push("ab"));
      {
        auto pushed = co_await queue.push("cdef");  // taken in part: "ef" is queued
        EXPECT_TRUE(pushed);
      }
      EXPECT_TRUE(queue.try_push("gh"));  // behind "ef", so queued whole
      at_once.busy = true;
      {
        auto got = co_await queue.pop();
        EXPECT_EQ(got, "ef");
      }
      {
        auto got = co_await queue.pop();
        EXPECT_EQ(got, "gh");
      }
      EXPECT_TRUE(queue.try_push("ij"));  // the consumer has one in hand
      EXPECT_EQ(queue.size(), 1u);
      at_once.busy = false;
      // Empties the queue, so that "kl" below is queued for one reason alone: the destructor
      // unregistered the consumer. Were it still registered and idle, `taken` would become
      // "abcdkl".
      queue.try_pop();
    }
    EXPECT_TRUE(queue.try_push("kl"));  // no consumer any more
    EXPECT_EQ(taken, "abcd");
    EXPECT_EQ(queue.size(), 1u);
  });
}

TEST(OneShot, GivesOneValueToEveryWaiter) {
  run([](asio::io_context& io) -> awaitable<void> {
    runtime::OneShot<int> shot(io.get_executor());
    int seen = 0;
    for (int i = 0; i < 2; ++i)
      asio::co_spawn(io, [&]() -> awaitable<void> { auto got = co_await shot.wait();
        // A waiter that got nothing adds 0, so the total of 42 needs both to receive 21.
        seen += got.value_or(0); }, asio::detached);
    // Lets both coroutines suspend in wait() first, so that set() has to wake them.
    co_await runtime::sleep_for(1ms);
    EXPECT_TRUE(shot.set(21));
    EXPECT_FALSE(shot.set(5));
    co_await runtime::sleep_for(1ms);
    EXPECT_EQ(seen, 42);
    runtime::OneShot<int> closed(io.get_executor());
    closed.close();
    {
      auto got_ = co_await closed.wait();
      EXPECT_EQ(got_, std::nullopt);
    }
    EXPECT_FALSE(closed.set(1));
  });
}

runtime::SpawnOptions options(std::vector<std::string> argv, bool search = false, bool group = false) {
  runtime::SpawnOptions o;
  o.argv = std::move(argv);
  o.search_path = search;
  o.new_group = group;
  return o;
}

TEST(Child, ReportsExitStatusSignalsAndCleansUp) {
  run([](asio::io_context& io) -> awaitable<void> {
    auto ex = io.get_executor();
    auto ok = runtime::Child::spawn(ex, options({"true"}, true));
    // ADD_FAILURE with co_return stands in for ASSERT_TRUE, whose plain `return` is not allowed in
    // a coroutine.
    if (!ok) { ADD_FAILURE(); co_return; }
    auto status = co_await ok->wait();
    if (!status) { ADD_FAILURE(); co_return; }
    EXPECT_TRUE(status->exited());
    EXPECT_EQ(status->code, 0);

    auto fails = runtime::Child::spawn(ex, options({"/bin/false"}));
    auto failed = co_await fails->wait();
    EXPECT_EQ(failed->code, 1);

    int error = 0;
    EXPECT_FALSE(runtime::Child::spawn(ex, options({"/nonexistent/program"}), &error));
    EXPECT_EQ(error, ENOENT);

    auto sleeper = runtime::Child::spawn(ex, options({"/bin/sleep", "30"}, false, true));
    if (!sleeper) { ADD_FAILURE(); co_return; }
    EXPECT_EQ(::getpgid(sleeper->pid()), sleeper->pid());
    {
      // Giving up on a wait must leave the child running and still waitable: the signal and the
      // second wait below depend on it.
      auto got_ = co_await runtime::within(5ms, sleeper->wait());
      EXPECT_FALSE(got_);
    }
    EXPECT_TRUE(sleeper->kill_group(SIGTERM));
    auto ended = co_await sleeper->wait();
    EXPECT_EQ(ended->signal, SIGTERM);
    EXPECT_FALSE(sleeper->kill(SIGTERM));  // reaped: its pid may belong to someone else now

    // Dropping a running child kills and reaps it.
    pid_t pid;
    {
      auto dropped = runtime::Child::spawn(ex, options({"/bin/sleep", "30"}));
      pid = dropped->pid();
    }
    // Signal 0 only probes for the process. An unreaped zombie would still be found, so a failure
    // here shows that the child was reaped as well as killed.
    EXPECT_NE(::kill(pid, 0), 0);
  });
}

}  // namespace
