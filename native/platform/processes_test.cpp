/*
 * Runs SystemProcesses against real forked children and a real-clock RunLoop: first an exit seen
 * while the loop runs, then a watch on a pid already gone, then a delivery cancelled while still
 * queued.
 */
#include "native/platform/processes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "native/platform/run_loop.h"

namespace platform {
namespace {

// The caller must reap the returned pid with waitpid.
pid_t childExitingAfter(int milliseconds) {
  pid_t child = ::fork();
  if (child == 0) {
    ::usleep(milliseconds * 1000);
    ::_exit(0);
  }
  return child;
}

TEST(SystemProcesses, ExitWatchFiresOnTheLoopAndCancelDropsIt) {
  SystemProcesses processes;
  RunLoop loop;
  EXPECT_EQ(processes.signalZero(processes.selfPid()), 0);
  EXPECT_EQ(processes.signalZero(0), EINVAL);
  ASSERT_TRUE(processes.executablePath());

  pid_t child = childExitingAfter(20);
  ASSERT_GT(child, 0);
  bool exited = false;
  auto watch = processes.watchExit(child, loop, [&] {
    exited = true;
    loop.stop();
  });
  ASSERT_TRUE(watch);
  // Ends the loop after ten seconds, so a lost exit fails the test instead of hanging it.
  auto guard = loop.postAfter(10.0, [&] { loop.stop(); });
  loop.run();
  EXPECT_TRUE(exited);
  ::waitpid(child, nullptr, 0);
  // ESRCH appears only because waitpid has reaped the child; a zombie still counts as existing.
  EXPECT_EQ(processes.signalZero(child), ESRCH);

  // Gone already: delivered at once; cancelled before the loop runs: never.
  int late = 0;
  auto gone = processes.watchExit(child, loop, [&] { ++late; });
  loop.runPending();
  EXPECT_EQ(late, 1);
  pid_t second = childExitingAfter(0);
  auto cancelled = processes.watchExit(second, loop, [&] { ++late; });
  ::waitpid(second, nullptr, 0);
  while (loop.jobCount() == 0) std::this_thread::yield();  // the exit is queued
  cancelled->cancel();
  loop.runPending();
  EXPECT_EQ(late, 1);
  guard->invalidate();
}

}  // namespace
}  // namespace platform
