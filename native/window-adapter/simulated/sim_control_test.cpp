/*
 * Drives the simulated desktop through its command lines and checks the effect on the desktop
 * itself, not just the answer. Three tests call simCommand directly, with a manual clock, while
 * the last goes through the real socket and a client. Each of them starts from the standard scene
 * and launches its own app under pid 50001, and most end with commands that must be refused.
 */
#include "native/window-adapter/simulated/sim_control.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "native/window-adapter/simulated/control_client_for_test.h"
#include "tests/testkit/process.h"

namespace adapter {
namespace {

namespace sim = platform::sim;

TEST(SimControl, WindowsInputAndHandlersCanBeChangedLive) {
  platform::ManualClock clock;
  sim::Desktop desktop(sim::Scene::standard(), clock);
  platform::RunLoop loop(clock);
  auto run = [&](const std::string& line) { return simCommand(line, desktop, loop); };
  const std::string ok = R"({"ok":true})";
  EXPECT_EQ(run(R"({"op":"launch","app":{"pid":50001,"bundleId":"com.example.notes","name":"Notes"}})"), ok);

  EXPECT_EQ(run(R"({"op":"add","pid":50001,"node":{"tag":"draft","role":"AXWindow","attributes":{"AXTitle":"Draft"}}})"), ok);
  auto windows = desktop.copyAttributeValue(desktop.application(50001), "AXWindows");
  // The added node has to show up in the app's window list, not merely under its tag, because its
  // role is AXWindow.
  ASSERT_TRUE(windows.ok() && windows.value.asArray());
  ASSERT_EQ(windows.value.asArray()->size(), 1u);
  EXPECT_EQ(*windows.value.asArray()->front().asElement(), desktop.element("draft"));
  // This field hangs under the draft window, so removing the draft must destroy it as well.
  EXPECT_EQ(run(R"({"op":"add","parent":"draft","node":{"tag":"field","role":"AXTextField"}})"), ok);
  EXPECT_EQ(run(R"({"op":"remove","tag":"draft"})"), ok);
  EXPECT_TRUE(desktop.destroyed(desktop.element("field")));

  EXPECT_EQ(run(R"({"op":"addServerWindow","window":{"number":9,"pid":50001,"bounds":[0,0,10,10]}})"), ok);
  auto list = desktop.copyWindowInfo(platform::window_list::onScreenOnly, 0);
  ASSERT_TRUE(list && list->asArray() && !list->asArray()->empty());
  // The new window is expected at the front of the list, where the command inserts it.
  EXPECT_EQ(*list->asArray()->front().find(platform::window_key::number), platform::Value(9));
  EXPECT_EQ(run(R"({"op":"removeServerWindow","number":9})"), ok);
  EXPECT_TRUE(desktop.copyWindowInfo(platform::window_list::onScreenOnly, 0)->asArray()->empty());

  EXPECT_EQ(run(R"({"op":"input","type":10})"), ok);
  EXPECT_EQ(desktop.counterForEventType(platform::event_source_state::hidSystem, 10), 1u);
  // An input with a position moves the pointer as well as counting as an event.
  EXPECT_EQ(run(R"({"op":"input","type":1,"at":[5,6]})"), ok);
  EXPECT_EQ(desktop.pointerLocation(), (platform::Point{5, 6}));
  EXPECT_EQ(run(R"({"op":"pointer","at":null})"), ok);
  EXPECT_EQ(desktop.pointerLocation(), std::nullopt);
  EXPECT_EQ(run(R"({"op":"handlers","scheme":"https","apps":null})"), ok);
  EXPECT_EQ(desktop.applicationsToOpen("https://x.invalid/"), std::nullopt);

  // The commands fail for different reasons: pid 7 has no app, a role must be a string, 32 lies
  // above the last event type, [1] is no point, and -1 is no window number. Only the start of the
  // answer is compared, so the wording can change freely.
  for (const char* bad : {R"({"op":"add","pid":7,"node":{"role":"AXWindow"}})", R"({"op":"add","pid":50001,"node":{"role":1}})",
                          R"({"op":"remove","tag":"none"})", R"({"op":"input","type":32})", R"({"op":"pointer","at":[1]})",
                          R"({"op":"handlers","scheme":"http","apps":[1]})", R"({"op":"removeServerWindow","number":-1})"})
    EXPECT_EQ(run(bad).rfind(R"({"error":)", 0), 0u) << bad;
}

TEST(SimControl, CommandsChangeTheDesktop) {
  platform::ManualClock clock;
  sim::Desktop desktop(sim::Scene::standard(), clock);
  platform::RunLoop loop(clock);
  auto run = [&](const std::string& line) { return simCommand(line, desktop, loop); };
  const std::string ok = R"({"ok":true})";

  EXPECT_EQ(run(R"({"op":"launch","app":{"pid":50001,"bundleId":"com.example.notes","name":"Notes","element":{"role":"AXApplication","children":[{"tag":"w","role":"AXWindow"}]}}})"), ok);
  auto first = desktop.runningApplication(50001);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bundleIdentifier(), "com.example.notes");
  EXPECT_EQ(run(R"({"op":"set","tag":"w","attribute":"AXTitle","value":"Inbox"})"), ok);
  auto title = desktop.copyAttributeValue(desktop.element("w"), "AXTitle");
  ASSERT_TRUE(title.ok());
  EXPECT_EQ(*title.value.asString(), "Inbox");
  EXPECT_EQ(run(R"({"op":"relaunch","pid":50001})"), ok);
  // The handle from before the relaunch is compared with the new one: the pid stays the same but
  // the app object does not.
  EXPECT_NE(desktop.runningApplication(50001), first);
  EXPECT_EQ(run(R"({"op":"trust","trusted":false})"), ok);
  EXPECT_FALSE(desktop.isProcessTrusted());
  EXPECT_EQ(run(R"({"op":"terminate","pid":50001})"), ok);
  EXPECT_EQ(desktop.runningApplication(50001), nullptr);
  EXPECT_EQ(run(R"({"op":"post","name":"NSWorkspaceScreensDidSleepNotification"})"), ok);
  // No window 7 was added in this test. The command is still answered with ok, since its form is
  // right.
  EXPECT_EQ(run(R"({"op":"repaint","number":7,"area":[0,0,10,10]})"), ok);

  // The negative stall is refused before anything is posted to the loop. That matters here, as no
  // thread runs the loop yet and an accepted stall would wait for ever.
  for (const char* bad : {"nope", R"({"op":"fly"})", R"({"op":"terminate"})", R"({"op":"set","tag":"none","attribute":"AXTitle","value":1})",
                          R"({"op":"stall","seconds":-1})", R"({"op":"repaint","number":7,"area":[1,2]})", R"({"op":"launch","app":{"pid":"x"}})"})
    EXPECT_EQ(run(bad).rfind(R"({"error":)", 0), 0u) << bad;

  // A stall is answered once the main thread is blocked in it. The loop runs
  // until told to stop: a bounded run on the manual clock could end before the
  // stall is posted and leave the command waiting for ever.
  std::thread main([&] { loop.run(); });
  platform::RunLoop* queue = &loop;
  EXPECT_EQ(simCommand(R"({"op":"stall","seconds":0.05})", desktop, *queue), ok);
  // The stall sleeps in real time, not on the manual clock, so the loop thread may still be asleep
  // here; join waits for it to finish.
  loop.stop();
  main.join();
}

TEST(SimControl, TheInputModelCanBeScripted) {
  platform::ManualClock clock;
  sim::Desktop desktop(sim::Scene::standard(), clock);
  platform::RunLoop loop(clock);
  auto run = [&](const std::string& line) { return simCommand(line, desktop, loop); };
  const std::string ok = R"({"ok":true})";
  // The button covers x and y from 10 to 30 inside a window of 100 by 100. The click positions
  // further down depend on these numbers.
  ASSERT_EQ(run(R"({"op":"launch","app":{"pid":50001,"bundleId":"com.example.notes","name":"Notes","element":)"
                R"({"role":"AXApplication","children":[{"tag":"w","role":"AXWindow","attributes":{"AXTitle":"Plan",)"
                R"("AXPosition":{"point":[0,0]},"AXSize":{"size":[100,100]}},"children":[{"tag":"b","role":"AXButton",)"
                R"("attributes":{"AXPosition":{"point":[10,10]},"AXSize":{"size":[20,20]}}}]}]}}})"),
            ok);
  ASSERT_EQ(run(R"({"op":"addServerWindow","window":{"number":9,"pid":50001,"bounds":[0,0,100,100]}})"), ok);
  // Event type 10 serves as a probe: the hooks below send one such input, so this count tells how
  // often they have run.
  auto keys = [&] { return desktop.counterForEventType(platform::event_source_state::hidSystem, 10); };
  // Calling this is itself a read of AXTitle and so counts towards the afterRead hooks; an extra
  // call would shift the counts below.
  auto title = [&] { return *desktop.copyAttributeValue(desktop.element("w"), "AXTitle").value.asString(); };

  EXPECT_EQ(run(R"({"op":"activation","pid":50001,"after":null})"), ok);
  desktop.setAttributeValue(desktop.application(50001), "AXFrontmost", platform::Value(true));
  // Sixty seconds is the longest delay the activation command accepts, so even the slowest answer
  // would have arrived by now.
  clock.advance(60);
  EXPECT_EQ(desktop.frontmostApplication()->processIdentifier(), sim::kFinderPid) << "never";

  EXPECT_EQ(run(R"({"op":"afterRead","tag":"w","attribute":"AXTitle","n":2,"then":[{"op":"input","type":10}]})"), ok);
  title();
  EXPECT_EQ(keys(), 0u);
  title();
  EXPECT_EQ(keys(), 1u) << "right after the second read";
  title();
  EXPECT_EQ(keys(), 1u) << "once";

  // The earlier hook was used up by its second read, so this one starts its own count from here.
  EXPECT_EQ(run(R"({"op":"afterRead","tag":"w","attribute":"AXTitle","then":[{"op":"input","type":10}]})"), ok);
  title();
  EXPECT_EQ(keys(), 2u) << "after the first by default";

  EXPECT_EQ(run(R"({"op":"onAction","tag":"b","action":"AXCancel","answer":-25200,"then":[{"op":"input","type":10}]})"), ok);
  // The code -25200 comes back to the caller as AXError::failure, and the count of 3 shows that
  // the stored commands ran all the same.
  EXPECT_EQ(desktop.performAction(desktop.element("b"), "AXCancel"), platform::AXError::failure);
  EXPECT_EQ(keys(), 3u);
  // With neither "then" nor "answer" the hook runs no commands and answers 0, which the caller
  // sees as success.
  EXPECT_EQ(run(R"({"op":"onSet","tag":"w","attribute":"AXMain"})"), ok);
  EXPECT_EQ(desktop.setAttributeValue(desktop.element("w"), "AXMain", platform::Value(true)), platform::AXError::success);

  EXPECT_EQ(run(R"({"op":"onClick","tag":"b","then":[{"op":"set","tag":"w","attribute":"AXTitle","value":"Clicked"}]})"), ok);
  EXPECT_EQ(run(R"({"op":"posts","offset":[5,0]})"), ok);
  // A click is posted as a press and a release at the same point.
  auto click = [&](platform::Point at) {
    for (auto type : {platform::event_type::leftMouseDown, platform::event_type::leftMouseUp})
      desktop.post(platform::EventTap::session, platform::MouseEvent{type, at, 0, 1, -1});
  };
  // The offset moves x from 6 to 11, which lies within the button's 10 to 30. Without it the click
  // would miss the button, so the new title proves that the offset was applied.
  click({6, 15});
  EXPECT_EQ(desktop.pointerLocation(), (platform::Point{11, 15}));
  EXPECT_EQ(title(), "Clicked") << "landed on the button";
  EXPECT_EQ(run(R"({"op":"posts","drop":true})"), ok);
  // A dropped event must not move the pointer either, which therefore stays where the last click
  // landed.
  click({50, 50});
  EXPECT_EQ(desktop.pointerLocation(), (platform::Point{11, 15}));
  EXPECT_EQ(run(R"({"op":"posts","delay":0.2})"), ok);
  // Nothing lands until the clock has advanced by 0.2 seconds. The pointer then stands at exactly
  // (50, 50), which shows that the earlier offset and drop no longer apply.
  click({50, 50});
  EXPECT_EQ(desktop.pointerLocation(), (platform::Point{11, 15}));
  clock.advance(0.2);
  EXPECT_EQ(desktop.pointerLocation(), (platform::Point{50, 50}));

  // The last two commands hide their mistake inside "then": a stall, and a nested hook whose list
  // holds a number. Both must be refused when the hook is set, not when a click comes.
  for (const char* bad : {R"({"op":"activation","pid":50001,"after":-1})", R"({"op":"posts","offset":[1]})",
                          R"({"op":"posts","drop":1})", R"({"op":"afterRead","tag":"w","attribute":"AXTitle","n":0})",
                          R"({"op":"onAction","tag":"b","action":"AXPress","answer":5})",
                          R"({"op":"onSet","tag":"w","then":[]})", R"({"op":"onClick","tag":"none"})",
                          R"({"op":"onClick","tag":"b","then":[{"op":"stall","seconds":1}]})",
                          R"({"op":"onClick","tag":"b","then":[{"op":"onClick","tag":"b","then":[1]}]})"})
    EXPECT_EQ(run(bad).rfind(R"({"error":)", 0), 0u) << bad;
}

TEST(SimControl, TheSocketAnswersLineByLineAndAClientFindsOnlyAListener) {
  platform::ManualClock clock;
  sim::Desktop desktop(sim::Scene::standard(), clock);
  platform::RunLoop loop(clock);
  testkit::TempDir dir;

  // The client tries once, in its constructor, so this one stays unconnected for good and answers
  // each command with an empty string.
  testing::ControlClient early(dir / "c");  // one try, nothing listens yet
  EXPECT_FALSE(early.connected());
  EXPECT_EQ(early.command(R"({"op":"trust","trusted":false})"), "");
  // A name of 120 characters does not fit into a Unix socket address, which has 108 bytes for the
  // path on Linux. Server and client both refuse it instead of cutting it short.
  EXPECT_FALSE(startSimControl(dir.path() + "/" + std::string(120, 'x'), desktop, loop));
  EXPECT_FALSE(testing::ControlClient(dir.path() + "/" + std::string(120, 'x')).connected());

  ASSERT_TRUE(startSimControl(dir / "c", desktop, loop));
  // The socket is already listening when startSimControl returns, so this needs neither a wait nor
  // a second try.
  testing::ControlClient client(dir / "c");
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(client.command(R"({"op":"launch","app":{"pid":50001,"bundleId":"com.example.notes","name":"Notes"}})"),
            R"({"ok":true})");
  // A line that is not JSON gets an error answer but does not end the connection, as the next
  // command shows.
  EXPECT_EQ(client.command("nope"), R"({"error":"not JSON","ok":false})");
  EXPECT_EQ(client.command(R"({"op":"trust","trusted":false})"), R"({"ok":true})");
  // The server writes an answer only after the command has run, so both changes are in place once
  // the replies have been read.
  ASSERT_TRUE(desktop.runningApplication(50001));
  EXPECT_FALSE(desktop.isProcessTrusted());
}

}  // namespace
}  // namespace adapter
