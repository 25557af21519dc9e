/*
 * Takes one simulated desktop through launch, activation, relaunch and exit, queueing events on a
 * run loop and checking the recorded notes and exit count only after runPending() has delivered
 * them.
 */
#include "native/platform/sim/desktop.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace platform::sim {
namespace {

TEST(Desktop, AppsWorkspaceNotificationsAndExitWatches) {
  ManualClock clock;
  Desktop desktop(Scene::standard(), clock);
  RunLoop loop(clock);
  std::vector<std::string> notes;
  auto watch = [&](const char* name) {
    // `name` is captured by value because the handler runs after this lambda's parameter is gone.
    return desktop.addObserver(name, loop, [&, name](const WorkspaceNotification& note) {
      // Skips 11 characters and keeps 12, which gives the short labels compared below, such as
      // DidLaunchApp.
      notes.push_back(std::string(name).substr(11, 12) + ":" +
                      (note.application ? std::to_string(note.application->processIdentifier()) : "-"));
    });
  };
  watch(workspace_note::didLaunchApplication);
  watch(workspace_note::didTerminateApplication);
  auto activations = watch(workspace_note::didActivateApplication);

  AppRef first = desktop.launch(app(50001, "com.example.notes", "Notes"));
  EXPECT_EQ(desktop.runningApplication(50001), first);  // one object per launch
  EXPECT_EQ(desktop.signalZero(50001), 0);
  EXPECT_EQ(desktop.signalZero(50002), ESRCH);
  EXPECT_EQ(desktop.signalZero(desktop.selfPid()), 0);

  int exits = 0;
  auto exitWatch = desktop.watchExit(50001, loop, [&] { ++exits; });
  first->activate(activation::ignoringOtherApps);
  // The pid stays the same but the object is new, so `first` must stay terminated while `second`
  // runs.
  AppRef second = desktop.relaunchSamePid(50001);
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->isTerminated());
  EXPECT_FALSE(second->isTerminated());
  EXPECT_EQ(desktop.frontmostApplication(), nullptr);  // the front app quit
  loop.runPending();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(notes, (std::vector<std::string>{"DidLaunchApp:50001", "DidActivateA:50001", "DidTerminate:50001",
                                              "DidLaunchApp:50001"}));

  // A removed observation loses what was still pending; a cancelled watch never fires.
  auto again = desktop.watchExit(50001, loop, [&] { ++exits; });
  // Queues an activation that is still undelivered when its observer is removed on the next line.
  second->activate(0);
  desktop.removeObserver(activations);
  again->cancel();
  desktop.terminate(50001);
  loop.runPending();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(notes.back(), "DidTerminate:50001");
  // Four earlier notes plus this termination; the dropped activation would have made six.
  EXPECT_EQ(notes.size(), 5u);
  // A watch on a process already gone fires at once.
  auto gone = desktop.watchExit(50001, loop, [&] { ++exits; });
  loop.runPending();
  EXPECT_EQ(exits, 2);
}

}  // namespace
}  // namespace platform::sim
