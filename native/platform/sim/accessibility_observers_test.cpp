/*
 * Checks that an observer's callback runs just for registered notifications and while its source
 * is installed. The first test steps a loop by hand and compares the exact deliveries; the second
 * removes the source while four threads keep emitting. In both, callbacks run inside runPending on
 * the test's own thread.
 */
#include "native/platform/sim/desktop.h"
#include "native/platform/sim/test_scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace platform::sim {
namespace {

using testing::notesScene;

TEST(Desktop, ObserversDeliverOnlyWhileTheirSourceIsInstalled) {
  ManualClock clock;
  Desktop desktop(notesScene(), clock);
  RunLoop loop(clock);
  std::vector<std::string> got;
  auto created = desktop.createObserver(50001, [&](const Element& element, const std::string& name) {
    // The suffix records which element the callback was handed, so a match through the app element
    // can be told from one on the window.
    got.push_back(name + (element == desktop.element("win") ? "@win" : "@other"));
  });
  ASSERT_EQ(created.error, AXError::success);
  auto observer = created.value;
  Element app = desktop.application(50001);
  EXPECT_EQ(observer->addNotification(app, "AXWindowCreated"), AXError::success);
  EXPECT_EQ(observer->addNotification(app, "AXWindowCreated"), AXError::notificationAlreadyRegistered);
  EXPECT_EQ(observer->addNotification(desktop.element("win"), "AXTitleChanged"), AXError::success);
  // The observer was created for pid 50001, and this element belongs to another process.
  EXPECT_EQ(observer->addNotification(desktop.application(kFinderPid), "AXTitleChanged"), AXError::illegalArgument);

  desktop.emit(desktop.element("win"), "AXTitleChanged");  // no source yet: lost
  observer->addSource(loop);
  desktop.emit(desktop.element("win"), "AXTitleChanged");
  desktop.emit(desktop.element("ok"), "AXWindowCreated");  // registered on the app element
  desktop.emit(desktop.element("ok"), "AXTitleChanged");   // not registered for the button
  loop.runPending();
  // Two of the four emits arrive: the first had no source, and the last matches neither the button
  // nor the app element.
  EXPECT_EQ(got, (std::vector<std::string>{"AXTitleChanged@win", "AXWindowCreated@other"}));

  desktop.emit(desktop.element("win"), "AXTitleChanged");
  observer->removeSource();  // the pending delivery is dropped
  loop.runPending();
  EXPECT_EQ(got.size(), 2u);
  // Registrations outlive the source, so the first removal still succeeds and the second finds
  // nothing.
  EXPECT_EQ(observer->removeNotification(app, "AXWindowCreated"), AXError::success);
  EXPECT_EQ(observer->removeNotification(app, "AXWindowCreated"), AXError::notificationNotRegistered);
}

TEST(Desktop, DeliveriesFromManyThreadsStopWhenTheSourceGoes) {
  Desktop desktop(notesScene());
  RunLoop loop;
  std::atomic<int> delivered{0};
  std::atomic<bool> removed{false};
  std::atomic<int> afterRemoval{0};
  auto observer = desktop.createObserver(50001, [&](const Element&, const std::string&) {
    ++delivered;
    // Counts callbacks that run after the source is gone; one is enough to fail the test.
    if (removed) ++afterRemoval;
  }).value;
  observer->addNotification(desktop.application(50001), "AXValueChanged");
  observer->addSource(loop);
  std::atomic<bool> go{true};
  std::vector<std::thread> emitters;
  for (int t = 0; t < 4; ++t) {
    emitters.emplace_back([&] {
      while (go) desktop.emit(desktop.element("field"), "AXValueChanged");
    });
  }
  while (delivered < 200) loop.runPending();
  observer->removeSource();  // on the loop's thread, between jobs
  removed = true;
  // The emitters are still running here, so these rounds would show a late job.
  for (int i = 0; i < 50; ++i) loop.runPending();
  go = false;
  // The threads use locals of this test by reference, so they must end before it returns.
  for (auto& emitter : emitters) emitter.join();
  loop.runPending();
  EXPECT_EQ(afterRemoval.load(), 0);
}

}  // namespace
}  // namespace platform::sim
