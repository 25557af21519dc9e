/*
 * Drives the simulated desktop through its public interfaces and checks what a client would see. A
 * test builds a Scene with the builder helpers or from JSON, hands it to a Desktop, changes it
 * through setters and hooks, then asserts on answers, logs or deliveries. Tests that measure time
 * pass in a ManualClock, so waits and ages come out as exact numbers, while the threaded ones use
 * real threads and the default clock. Work bound to a RunLoop waits until the test calls
 * runPending, so the written order of emitting, removing and running matters.
 */
#include "native/platform/sim/desktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cerrno>
#include <thread>

namespace platform::sim {
namespace {

// One app with a window holding a button and a text field.
Scene notesScene() {
  // Tests find elements by the tags given here ("win", "ok", "field") through desktop.element(),
  // so renaming a tag breaks them.
  Scene scene = Scene::standard();
  AppSpec notes = app(50001, "com.example.notes", "Notes");
  // The window covers x 100 to 900 and y 100 to 700, the button x 120 to 180 and y 150 to 170. The
  // hit tests and the picture test count on these numbers.
  notes.element.child(window("Untitled", {{100, 100}, {800, 600}}, "win")
                          .child(node("AXButton", "ok").set("AXTitle", "OK").action("AXPress")
                                     .set("AXPosition", Point{120, 150}).set("AXSize", Size{60, 20}))
                          .child(node("AXTextField", "field").set("AXValue", "hello", true)
                                     .set("AXEnabled", 1)));  // a number where a boolean belongs
  notes.element.refer("AXFocusedWindow", "win");
  scene.apps.push_back(notes);
  // The window server keeps its own list beside the element tree, so the frame is repeated here
  // and must match the one above.
  scene.windows.push_back(serverWindow(7, 50001, {{100, 100}, {800, 600}}));
  return scene;
}

// Every way of not getting a value has its own code: attributeUnsupported for a name the element
// lacks, noValue for one that is there but empty, cannotComplete for a timeout, invalidUIElement
// for a removed element and apiDisabled once trust is withdrawn.
TEST(Desktop, TellsAValueAGoneElementAndNoAnswerApart) {
  ManualClock clock;
  Desktop desktop(notesScene(), clock);
  Element ok = desktop.element("ok");
  // A timeout set on the system-wide element is the default for elements without one of their own.
  desktop.setMessagingTimeout(desktop.systemWide(), 0.35f);

  auto title = desktop.copyAttributeValue(ok, "AXTitle");
  EXPECT_EQ(title.error, AXError::success);
  EXPECT_EQ(title.value, Value("OK"));
  EXPECT_EQ(desktop.copyAttributeValue(ok, "AXValue").error, AXError::attributeUnsupported);
  // An empty Value keeps the attribute present but without content, unlike AXValue above, which
  // the button never had.
  desktop.setValue(ok, "AXDescription", Value());
  EXPECT_EQ(desktop.copyAttributeValue(ok, "AXDescription").error, AXError::noValue);

  // Slow within the timeout: an answer after the wait; beyond it: no answer at the timeout.
  desktop.setAttribute(ok, "AXHelp", Attribute{Value("help"), AXError::success, 0.2});
  // The simulated wait moves the manual clock forward, so the elapsed time can be read from it
  // without really sleeping.
  double before = clock.uptime();
  EXPECT_EQ(desktop.copyAttributeValue(ok, "AXHelp").value, Value("help"));
  EXPECT_NEAR(clock.uptime() - before, 0.2, 1e-9);
  // The element's latency adds to the attribute's delay: 0.3 + 0.2 = 0.5 seconds, past the 0.35
  // limit, though either alone would fit.
  desktop.setLatency(ok, 0.3);
  before = clock.uptime();
  EXPECT_EQ(desktop.copyAttributeValue(ok, "AXHelp").error, AXError::cannotComplete);
  // The timeout is a float, and 0.35f is about 6e-9 away from the double 0.35, so the tolerance
  // has to be wider than the 1e-9 used above.
  EXPECT_NEAR(clock.uptime() - before, 0.35, 1e-6);
  // An element's own timeout wins over the system-wide one.
  desktop.setMessagingTimeout(ok, 1.0f);
  // The same read of 0.5 seconds fits within 1.0.
  EXPECT_EQ(desktop.copyAttributeValue(ok, "AXHelp").error, AXError::success);

  desktop.remove(ok);
  EXPECT_EQ(desktop.copyAttributeValue(ok, "AXTitle").error, AXError::invalidUIElement);
  auto children = desktop.copyAttributeValue(desktop.element("win"), "AXChildren");
  ASSERT_TRUE(children.value.asArray());
  EXPECT_EQ(children.value.asArray()->size(), 1u);  // the button left its parent

  desktop.setTrusted(false);
  // The field still exists, so this error can only come from the lost trust and not from a
  // removal.
  EXPECT_EQ(desktop.copyAttributeValue(desktop.element("field"), "AXValue").error, AXError::apiDisabled);
}

// A batched read succeeds as a whole and reports trouble slot by slot, in the order of the names
// asked for. Only a timeout, a removed element or the stop-on-error flag fails the entire call
// here.
TEST(Desktop, BatchedReadsCarryPerAttributeErrorsAndInjectedFaults) {
  ManualClock clock;
  Desktop desktop(notesScene(), clock);
  Element field = desktop.element("field");
  // AXTitle becomes present but empty while AXSubrole is never set, which gives the batch two
  // different errors to keep apart.
  desktop.setValue(field, "AXTitle", Value());
  std::vector<std::string> names{"AXRole", "AXTitle", "AXSubrole", "AXEnabled"};

  auto batch = desktop.copyMultipleAttributeValues(field, names, false);
  ASSERT_EQ(batch.error, AXError::success);
  ASSERT_TRUE(batch.value.asArray());
  auto& values = *batch.value.asArray();
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0], Value("AXTextField"));
  EXPECT_EQ(values[1], Value(ErrorValue{AXError::noValue}));
  EXPECT_EQ(values[2], Value(ErrorValue{AXError::attributeUnsupported}));
  EXPECT_EQ(values[3], Value(1));  // the wrong type comes through as it is
  EXPECT_EQ(values[3].kind(), Value::Kind::integer);

  // With the last argument true the first error ends the call. AXTitle comes before AXSubrole, so
  // its noValue is the one returned.
  EXPECT_EQ(desktop.copyMultipleAttributeValues(field, names, true).error, AXError::noValue);

  // The delta falsifies the length of the answer: four names give 4 - 1 = 3 values, then 4 + 2 =
  // 6. It lets client code that pairs names with values by index be tried against a mismatch.
  desktop.setBatchLengthDelta(field, -1);
  EXPECT_EQ(desktop.copyMultipleAttributeValues(field, names, false).value.asArray()->size(), 3u);
  desktop.setBatchLengthDelta(field, 2);
  EXPECT_EQ(desktop.copyMultipleAttributeValues(field, names, false).value.asArray()->size(), 6u);

  // The delta of 2 is still in force from here on, so the checks below look at particular slots
  // and not at the size.
  desktop.setAttribute(field, "AXHelp", Attribute{Value(ErrorValue{AXError::failure, false})});
  auto unreadable = desktop.copyMultipleAttributeValues(field, {"AXHelp"}, false);
  EXPECT_FALSE(unreadable.value.asArray()->front().asError()->readable);

  // An attribute that holds both a value and an error answers with the error, and only in its own
  // slot.
  desktop.setAttribute(field, "AXHelp", Attribute{Value("x"), AXError::cannotComplete});
  auto failed = desktop.copyMultipleAttributeValues(field, {"AXRole", "AXHelp"}, false);
  EXPECT_EQ(failed.value.asArray()->at(1), Value(ErrorValue{AXError::cannotComplete}));

  // One slow attribute makes the whole batch miss the timeout.
  desktop.setMessagingTimeout(desktop.systemWide(), 0.35f);
  // AXRole has no delay of its own, but the 0.5 seconds of AXHelp exceed 0.35, and the error lands
  // on the whole call instead of on one slot.
  desktop.setAttribute(field, "AXHelp", Attribute{Value("x"), AXError::success, 0.5});
  EXPECT_EQ(desktop.copyMultipleAttributeValues(field, {"AXRole", "AXHelp"}, false).error, AXError::cannotComplete);
  desktop.remove(field);
  EXPECT_EQ(desktop.copyMultipleAttributeValues(field, names, false).error, AXError::invalidUIElement);
}

TEST(Desktop, ArrayAttributesActionsSettingAndTheAppElement) {
  Desktop desktop(notesScene());
  Element app = desktop.application(50001);
  Element win = desktop.element("win");
  EXPECT_EQ(desktop.copyAttributeValue(app, "AXWindows").value, Value(Array{Value(win)}));
  EXPECT_EQ(desktop.copyAttributeValue(app, "AXFocusedWindow").value, Value(win));
  // A top-level window has the app element as its parent.
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXParent").value, Value(app));
  EXPECT_EQ(desktop.pid(win).value, 50001);
  EXPECT_EQ(desktop.application(50001), app);  // the same element every time

  // The range is a start index and a maximum count. Of two children, start 1 gives the second one,
  // start 2 (equal to the count) gives an empty array, and start 3 is refused as illegalArgument.
  EXPECT_EQ(desktop.attributeValueCount(win, "AXChildren").value, 2);
  EXPECT_EQ(desktop.copyAttributeValues(win, "AXChildren", 1, 5).value, Value(Array{Value(desktop.element("field"))}));
  EXPECT_EQ(desktop.copyAttributeValues(win, "AXChildren", 2, 5).value, Value(Array{}));
  EXPECT_EQ(desktop.copyAttributeValues(win, "AXChildren", 3, 5).error, AXError::illegalArgument);
  // AXTitle holds a string, and only arrays can be counted.
  EXPECT_EQ(desktop.attributeValueCount(win, "AXTitle").error, AXError::illegalArgument);

  Element ok = desktop.element("ok");
  EXPECT_EQ(desktop.copyActionNames(ok).value, Value(Array{Value("AXPress")}));
  // A declared action succeeds without any hook, while one the element does not declare is
  // unsupported.
  EXPECT_EQ(desktop.performAction(ok, "AXPress"), AXError::success);
  EXPECT_EQ(desktop.performAction(ok, "AXCancel"), AXError::actionUnsupported);
  int pressed = 0;
  // The hook's return value becomes the result of performAction. The press made before the hook
  // was installed is not counted, hence 1 below.
  desktop.onAction(ok, "AXPress", [&](Desktop&) {
    ++pressed;
    return AXError::cannotComplete;
  });
  EXPECT_EQ(desktop.performAction(ok, "AXPress"), AXError::cannotComplete);
  EXPECT_EQ(pressed, 1);

  Element field = desktop.element("field");
  EXPECT_TRUE(desktop.isAttributeSettable(field, "AXValue").value);
  // Only AXValue was built with the settable flag. AXEnabled can be read, yet writing it below is
  // answered with attributeUnsupported.
  EXPECT_FALSE(desktop.isAttributeSettable(field, "AXEnabled").value);
  EXPECT_EQ(desktop.isAttributeSettable(field, "AXNope").error, AXError::attributeUnsupported);
  EXPECT_EQ(desktop.setAttributeValue(field, "AXValue", Value("bye")), AXError::success);
  EXPECT_EQ(desktop.copyAttributeValue(field, "AXValue").value, Value("bye"));
  EXPECT_EQ(desktop.setAttributeValue(field, "AXEnabled", Value(true)), AXError::attributeUnsupported);

  // The point (130, 155) lies in both the window and the button, and the inner element wins. At
  // (500, 500) there is only the window, and (5, 5) is outside everything in this app.
  EXPECT_EQ(desktop.elementAtPosition(app, 130, 155).value, ok);
  EXPECT_EQ(desktop.elementAtPosition(desktop.systemWide(), 130, 155).value, ok);
  EXPECT_EQ(desktop.elementAtPosition(app, 500, 500).value, win);
  EXPECT_EQ(desktop.elementAtPosition(app, 5, 5).error, AXError::noValue);

  // Setting AXFrontmost on the app element brings it to the front.
  EXPECT_EQ(desktop.setAttributeValue(app, "AXFrontmost", Value(true)), AXError::success);
  EXPECT_EQ(desktop.frontmostApplication()->processIdentifier(), 50001);
  EXPECT_EQ(desktop.copyAttributeValue(desktop.systemWide(), "AXFocusedApplication").value, Value(app));

  // The newest entry must be the AXFocusedApplication read just above, so a check that sends
  // another message must not be put between the two.
  auto log = desktop.messages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().call, "copyAttributeValue");
  EXPECT_EQ(log.back().names, std::vector<std::string>{"AXFocusedApplication"});
}

// A notification reaches the callback only if its element or app is registered, a source is
// installed when it is emitted, and that source is still there when the loop runs.
TEST(Desktop, ObserversDeliverOnlyWhileTheirSourceIsInstalled) {
  ManualClock clock;
  Desktop desktop(notesScene(), clock);
  RunLoop loop(clock);
  std::vector<std::string> got;
  auto created = desktop.createObserver(50001, [&](const Element& element, const std::string& name) {
    got.push_back(name + (element == desktop.element("win") ? "@win" : "@other"));
  });
  ASSERT_EQ(created.error, AXError::success);
  auto observer = created.value;
  Element app = desktop.application(50001);
  EXPECT_EQ(observer->addNotification(app, "AXWindowCreated"), AXError::success);
  // Registration is keyed by element and name together, so the same pair is refused the second
  // time.
  EXPECT_EQ(observer->addNotification(app, "AXWindowCreated"), AXError::notificationAlreadyRegistered);
  EXPECT_EQ(observer->addNotification(desktop.element("win"), "AXTitleChanged"), AXError::success);
  // The observer belongs to pid 50001 and does not accept an element of another app, here the
  // Finder's.
  EXPECT_EQ(observer->addNotification(desktop.application(kFinderPid), "AXTitleChanged"), AXError::illegalArgument);

  desktop.emit(desktop.element("win"), "AXTitleChanged");  // no source yet: lost
  observer->addSource(loop);
  desktop.emit(desktop.element("win"), "AXTitleChanged");
  // A registration on the app element also covers the elements inside it, whereas the one on the
  // window does not extend to its button.
  desktop.emit(desktop.element("ok"), "AXWindowCreated");  // registered on the app element
  desktop.emit(desktop.element("ok"), "AXTitleChanged");   // not registered for the button
  loop.runPending();
  EXPECT_EQ(got, (std::vector<std::string>{"AXTitleChanged@win", "AXWindowCreated@other"}));

  desktop.emit(desktop.element("win"), "AXTitleChanged");
  observer->removeSource();  // the pending delivery is dropped
  loop.runPending();
  EXPECT_EQ(got.size(), 2u);
  // Registrations outlive the source: this one can still be removed after removeSource, and only
  // the second attempt finds nothing.
  EXPECT_EQ(observer->removeNotification(app, "AXWindowCreated"), AXError::success);
  EXPECT_EQ(observer->removeNotification(app, "AXWindowCreated"), AXError::notificationNotRegistered);
}

TEST(Desktop, AppsWorkspaceNotificationsAndExitWatches) {
  ManualClock clock;
  Desktop desktop(Scene::standard(), clock);
  RunLoop loop(clock);
  std::vector<std::string> notes;
  auto watch = [&](const char* name) {
    // The name is a parameter of watch, so it is captured by value; a reference to it would dangle
    // once watch returns. The other captures live as long as the test.
    return desktop.addObserver(name, loop, [&, name](const WorkspaceNotification& note) {
      // Skipping the 11 characters of "NSWorkspace" and keeping the next 12 turns a name that
      // begins NSWorkspaceDidLaunchApplication into "DidLaunchApp".
      notes.push_back(std::string(name).substr(11, 12) + ":" +
                      (note.application ? std::to_string(note.application->processIdentifier()) : "-"));
    });
  };
  watch(workspace_note::didLaunchApplication);
  watch(workspace_note::didTerminateApplication);
  // This handle is kept because the observation is removed later, while a delivery is pending.
  auto activations = watch(workspace_note::didActivateApplication);

  AppRef first = desktop.launch(app(50001, "com.example.notes", "Notes"));
  EXPECT_EQ(desktop.runningApplication(50001), first);  // one object per launch
  EXPECT_EQ(desktop.signalZero(50001), 0);
  // The result follows kill(pid, 0): 0 for a live process, and the errno ESRCH where there is
  // none.
  EXPECT_EQ(desktop.signalZero(50002), ESRCH);
  EXPECT_EQ(desktop.signalZero(desktop.selfPid()), 0);

  int exits = 0;
  auto exitWatch = desktop.watchExit(50001, loop, [&] { ++exits; });
  first->activate(activation::ignoringOtherApps);
  // Relaunching posts a termination and then a launch under the same pid. The old object stays
  // terminated and a new one takes its place, so a pid alone does not identify a launch.
  AppRef second = desktop.relaunchSamePid(50001);
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->isTerminated());
  EXPECT_FALSE(second->isTerminated());
  // No other app moves to the front by itself, so the answer is null.
  EXPECT_EQ(desktop.frontmostApplication(), nullptr);  // the front app quit
  loop.runPending();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(notes, (std::vector<std::string>{"DidLaunchApp:50001", "DidActivateA:50001", "DidTerminate:50001",
                                              "DidLaunchApp:50001"}));

  // A removed observation loses what was still pending; a cancelled watch never fires.
  auto again = desktop.watchExit(50001, loop, [&] { ++exits; });
  // The activation is queued but not yet delivered when its observation goes away, and the same
  // holds for the cancelled watch when the app exits.
  second->activate(0);
  desktop.removeObserver(activations);
  again->cancel();
  desktop.terminate(50001);
  loop.runPending();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(notes.back(), "DidTerminate:50001");
  // Four notes from before plus one termination make five, which shows that the dropped activation
  // added none.
  EXPECT_EQ(notes.size(), 5u);
  // A watch on a process already gone fires at once.
  auto gone = desktop.watchExit(50001, loop, [&] { ++exits; });
  loop.runPending();
  EXPECT_EQ(exits, 2);
}

// Covers which windows each option selects, which dictionary keys may be absent, and how AppKit
// points map to windows.
TEST(Desktop, WindowListOptionsAndDictionaries) {
  Scene scene = Scene::standard();
  // The list runs from front to back, with window 1 foremost. The fourth argument is the layer,
  // and nullopt leaves that key out of the window's dictionary.
  scene.windows = {serverWindow(1, 50001, {{0, 0}, {40, 40}}, 25), serverWindow(2, 50001, {{10, 20}, {300, 200}}),
                   serverWindow(3, 50002), serverWindow(4, 50003, {}, std::nullopt)};
  scene.windows[1].name = "Doc";
  scene.windows[2].onScreen = false;
  scene.windows[3].desktopElement = true;
  Desktop desktop(scene);
  // Reduces an answer to its window numbers, in the order given, so each option can be checked
  // against a short list.
  auto numbers = [&](std::uint32_t options, std::uint32_t relative) {
    std::vector<std::int64_t> out;
    auto list = desktop.copyWindowInfo(options, relative);
    for (auto& w : *list->asArray()) out.push_back(*w.find(window_key::number)->asInteger());
    return out;
  };
  EXPECT_EQ(numbers(window_list::optionAll, 0), (std::vector<std::int64_t>{1, 2, 3, 4}));
  // Window 3 is off screen and window 4 belongs to the desktop, so each flag removes one of them.
  EXPECT_EQ(numbers(window_list::onScreenOnly | window_list::excludeDesktopElements, 0), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(numbers(window_list::excludeDesktopElements, 0), (std::vector<std::int64_t>{1, 2, 3}));
  // Window 3 is also behind window 1 but is off screen. Window 4 stays because desktop elements
  // are not excluded in this call.
  EXPECT_EQ(numbers(window_list::onScreenBelowWindow, 1), (std::vector<std::int64_t>{2, 4}));
  // Above window 2 there is only window 1; includingWindow adds window 2 itself.
  EXPECT_EQ(numbers(window_list::onScreenAboveWindow | window_list::includingWindow, 2), (std::vector<std::int64_t>{1, 2}));
  // Asked for by number alone, a window is returned even when it is off screen.
  EXPECT_EQ(numbers(window_list::includingWindow, 3), (std::vector<std::int64_t>{3}));

  auto list = desktop.copyWindowInfo(window_list::optionAll, 0);
  const Value& doc = list->asArray()->at(1);
  EXPECT_EQ(*doc.find(window_key::bounds)->find(window_key::boundsWidth), Value(300.0));
  EXPECT_EQ(*doc.find(window_key::name), Value("Doc"));
  EXPECT_EQ(*doc.find(window_key::isOnscreen), Value(true));
  // An off-screen window has no isOnscreen key at all instead of a false one, so readers must
  // treat a missing key as "not on screen".
  EXPECT_EQ(list->asArray()->at(2).find(window_key::isOnscreen), nullptr);
  EXPECT_EQ(list->asArray()->at(3).find(window_key::layer), nullptr);
  EXPECT_EQ(windowLevelForKey(window_level_key::screenSaver), 1000);

  // AppKit's point is measured up from the bottom of the main display (900 high).
  EXPECT_EQ(desktop.windowNumberAtPoint(Point{0, 900}, 0), 1);   // window 1 covers the origin
  EXPECT_EQ(desktop.windowNumberAtPoint(Point{50, 870}, 1), 2);  // below window 1: window 2 at (50, 30)
  // A point that no window covers gives 0, not an error.
  EXPECT_EQ(desktop.windowNumberAtPoint(Point{5000, 5000}, 0), 0);
}

TEST(Desktop, SecureInputCountersPointerAndPostedEvents) {
  ManualClock clock(500.0);
  Desktop desktop(Scene::standard(), clock);
  EXPECT_FALSE(desktop.isSecureEventInputEnabled());
  desktop.setSecureInput(true);
  EXPECT_TRUE(desktop.isSecureEventInputEnabled());

  // No key has been pressed yet, so the answer is the clock's whole uptime, which starts at 500.
  EXPECT_DOUBLE_EQ(desktop.secondsSinceLastEventType(event_source_state::hidSystem, event_type::keyDown), 500.0);
  desktop.input(event_type::keyDown);
  // The key comes at 500 and the move at 502, and the questions are asked at 503: 503 - 500 = 3
  // seconds since a key, 503 - 502 = 1 since any input.
  clock.advance(2.0);
  desktop.input(event_type::mouseMoved, Point{5, 6});
  clock.advance(1.0);
  EXPECT_EQ(desktop.counterForEventType(event_source_state::hidSystem, event_type::keyDown), 1u);
  EXPECT_EQ(desktop.counterForEventType(event_source_state::hidSystem, event_type::anyInput), 2u);
  EXPECT_DOUBLE_EQ(desktop.secondsSinceLastEventType(event_source_state::hidSystem, event_type::keyDown), 3.0);
  EXPECT_DOUBLE_EQ(desktop.secondsSinceLastEventType(event_source_state::hidSystem, event_type::anyInput), 1.0);
  EXPECT_EQ(desktop.pointerLocation(), (Point{5, 6}));

  auto source = desktop.createSource(event_source_state::privateState);
  auto down = source->createMouseEvent(event_type::leftMouseDown, Point{40, 50}, mouse_button::left);
  ASSERT_TRUE(down);
  int hooked = 0;
  desktop.onPost([&](Desktop& d, const PostedEvent& posted) {
    // Adding the comparison counts left-button presses only, so another kind of event would leave
    // the count as it is.
    hooked += posted.event.type == event_type::leftMouseDown;
    EXPECT_EQ(d.postedEvents().size(), 1u);  // logged before the hook runs
  });
  desktop.post(EventTap::hid, *down);
  EXPECT_EQ(hooked, 1);
  // Posted events do not touch the counters, which hold only what input() reported. A client can
  // therefore tell the user's activity from its own.
  EXPECT_EQ(desktop.counterForEventType(event_source_state::hidSystem, event_type::leftMouseDown), 0u);
  EXPECT_EQ(desktop.postedEvents().size(), 1u);
  EXPECT_EQ(desktop.postedEvents()[0].event.location, (Point{40, 50}));
  EXPECT_EQ(desktop.pointerLocation(), (Point{40, 50}));
  // One switch makes both event creation and the pointer lookup fail, although the pointer's
  // position is known.
  desktop.setEventCreationFails(true);
  EXPECT_FALSE(source->createMouseEvent(event_type::leftMouseUp, Point{40, 50}, mouse_button::left));
  EXPECT_FALSE(desktop.pointerLocation());
}

TEST(Desktop, CaptureAndRecognitionCompleteFailOrNeverAnswer) {
  Scene scene = Scene::standard();
  scene.windows.push_back(serverWindow(7, 50001, {{0, 0}, {400, 300}}));
  Desktop desktop(scene);
  std::optional<std::vector<ShareableWindow>> content;
  // Without a delay the completion runs inside the call, so the result can be checked on the next
  // line.
  desktop.shareableContent(false, false, [&](auto windows) { content = windows; });
  ASSERT_TRUE(content);
  ASSERT_EQ(content->size(), 1u);
  // At a scale of 2 the window's 400 x 300 points become the 800 x 600 pixels requested below, at
  // four bytes each.
  EXPECT_DOUBLE_EQ(desktop.pointPixelScale(content->front()), 2.0);
  std::optional<Image> picture;
  desktop.captureImage(content->front(), CaptureConfiguration{800, 600}, [&](auto image) { picture = image; });
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 800u);
  EXPECT_EQ(picture->rgba.size(), 800u * 600u * 4u);

  CaptureBehaviour failing;
  // A failed capture still calls its completion, with an empty image, so a caller waiting for an
  // answer is not left hanging.
  failing.captureFails = true;
  desktop.setCaptureBehaviour(failing);
  bool answered = false;
  desktop.captureImage(content->front(), CaptureConfiguration{800, 600}, [&](auto image) {
    answered = true;
    EXPECT_FALSE(image);
  });
  EXPECT_TRUE(answered);

  // A delayed completion arrives on another thread.
  CaptureBehaviour slow;
  slow.delay = 0.01;
  desktop.setCaptureBehaviour(slow);
  // Written on the completion's thread and read on this one, hence atomic.
  std::atomic<bool> late{false};
  desktop.captureImage(content->front(), CaptureConfiguration{8, 6}, [&](auto image) { late = image.has_value(); });
  // Polls up to 200 times for 5 ms, about a second, so a completion that fails to come ends in a
  // failed check and not in a hang.
  for (int i = 0; i < 200 && !late; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(late);

  RecognitionScript hello;
  hello.results = std::vector<RecognizedText>{{"Hello", {{0.1, 0.8}, {0.3, 0.1}}}};
  desktop.setRecognition(hello);
  std::optional<std::vector<RecognizedText>> texts;
  desktop.recognize(Image{}, [&](auto found) { texts = found; });
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->front().text, "Hello");

  RecognitionScript never;
  // The task stays silent until it is cancelled. Cancelling completes it with no result, and a
  // second cancel does nothing, so the completion runs exactly once.
  never.neverCompletes = true;
  desktop.setRecognition(never);
  int calls = 0;
  auto task = desktop.recognize(Image{}, [&](auto found) {
    ++calls;
    EXPECT_FALSE(found);
  });
  EXPECT_EQ(calls, 0);
  task->cancel();
  task->cancel();
  EXPECT_EQ(calls, 1);
}

TEST(Desktop, IsSafeToReadFromSeveralThreads) {
  Desktop desktop(notesScene());
  Element field = desktop.element("field");
  std::atomic<int> answered{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        auto batch = desktop.copyMultipleAttributeValues(field, {"AXRole", "AXValue"}, false);
        // A read may fall before or after the removal below, so both answers are right. Anything
        // else leaves the total short of 4 threads x 300 reads = 1200.
        if (batch.ok() || batch.error == AXError::invalidUIElement) ++answered;
        desktop.copyWindowInfo(window_list::onScreenOnly, 0);
      }
    });
  }
  for (int i = 0; i < 300; ++i) desktop.setValue(field, "AXValue", Value(std::to_string(i)));
  desktop.remove(field);
  // Joining first makes the total and the message count final before they are checked.
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(answered.load(), 1200);
  EXPECT_GE(desktop.messageCount("copyMultipleAttributeValues"), 1200u);
}

TEST(Desktop, PicturesFollowTheScene) {
  Desktop desktop(notesScene());
  // Number, pid and frame repeat window 7 of notesScene, and 1600 x 1200 pixels for 800 x 600
  // points gives a scale of 2.
  ShareableWindow shown{7, 50001, {{100, 100}, {800, 600}}, true};
  auto shoot = [&] {
    std::optional<Image> picture;
    desktop.captureImage(shown, CaptureConfiguration{1600, 1200}, [&](auto image) { picture = image; });
    // Relies on the completion having run during the call; value() throws if it has not.
    return picture.value();
  };
  Image before = shoot();
  EXPECT_EQ(shoot(), before);  // stable
  // The button sits at (20, 50) in the window, 60 x 20 points, at scale 2.
  auto pixel = [](const Image& image, int x, int y) {
    // Rows follow one another with four bytes per pixel: in an image 1600 wide, pixel (10, 10)
    // starts at byte (10 * 1600 + 10) * 4 = 64040.
    return std::vector<std::uint8_t>(image.rgba.begin() + (y * image.width + x) * 4,
                                     image.rgba.begin() + (y * image.width + x) * 4 + 4);
  };
  // At scale 2 the button's corner falls on pixel (40, 100), so (41, 101) is just inside it and
  // (39, 99) just outside.
  EXPECT_NE(pixel(before, 41, 101), pixel(before, 39, 99));
  desktop.setValue(desktop.element("ok"), "AXTitle", Value("Cancel"));
  Image after = shoot();
  // A new title changes the button's own pixels and leaves (10, 10), far from the button, as it
  // was.
  EXPECT_NE(pixel(after, 41, 101), pixel(before, 41, 101));
  EXPECT_EQ(pixel(after, 10, 10), pixel(before, 10, 10));
}

TEST(Desktop, ReadHookMutatesRightAfterTheNthRead) {
  Desktop desktop(notesScene());
  Element win = desktop.element("win");
  // Single and batched reads share one count: the first read below is single, the second is in a
  // batch, and the hook fires after that one.
  desktop.afterRead(win, "AXTitle", 2, [](Desktop& d) { d.setValue(d.element("win"), "AXTitle", Value("Renamed")); });
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXTitle").value, Value("Untitled"));
  auto batch = desktop.copyMultipleAttributeValues(win, {"AXTitle"}, false);
  EXPECT_EQ(batch.value.asArray()->front(), Value("Untitled"));  // the hook runs after this answer
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXTitle").value, Value("Renamed"));
}

TEST(Scene, JsonLoadsTheSameSceneAsTheBuilders) {
  // Plain JSON scalars become values directly, while points, sizes, URLs, references and
  // dictionaries are wrapped in an object naming their kind. No "base" is given, so the scene
  // builds on the standard one.
  const char* json = R"({
    "frontmost": 50001,
    "secureInput": true,
    "apps": [{"pid": 50001, "bundleId": "com.example.notes", "name": "Notes",
              "bundlePath": "/Applications/Notes.app", "policy": "accessory",
              "info": {"CFBundleExecutable": "Notes", "JVMOptions": {"dict": {"a": 1}}},
              "element": {"refs": {"AXFocusedWindow": "win"}, "children": [
                {"tag": "win", "role": "AXWindow",
                 "attributes": {"AXTitle": "Untitled", "AXPosition": {"point": [100, 100]},
                                "AXSize": {"size": [800, 600]}, "AXMain": true, "AXIndex": 2.5,
                                "AXURL": {"url": "https://example.com/"}, "AXCloseButton": {"ref": "close"}},
                 "settable": ["AXPosition"], "errors": {"AXHelp": -25204}, "latency": {"AXTitle": 0.1},
                 "actions": ["AXRaise"], "batchLengthDelta": -1,
                 "children": [{"tag": "close", "role": "AXButton"}]}]}}],
    "windows": [{"number": 7, "pid": 50001, "bounds": [100, 100, 800, 600]},
                {"number": 8, "pid": 50001, "layer": null, "onScreen": false}],
    "displays": [{"id": 3, "asleep": true}],
    "urlHandlers": {"http": ["/Applications/Other.app"]}
  })";
  auto parsed = parseScene(json);
  // The parser returns either a scene or a message, and the message is printed when the check
  // fails.
  ASSERT_TRUE(std::holds_alternative<Scene>(parsed)) << std::get<std::string>(parsed);
  ManualClock clock;
  Desktop desktop(std::get<Scene>(parsed), clock);
  Element win = desktop.element("win");
  Element app = desktop.application(50001);
  EXPECT_EQ(desktop.copyAttributeValue(app, "AXFocusedWindow").value, Value(win));
  // The reference appears in the JSON before the child it names, so references must be resolved by
  // tag and not by order of appearance.
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXCloseButton").value, Value(desktop.element("close")));
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXIndex").value.kind(), Value::Kind::real);
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXMain").value, Value(true));
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXURL").value, Value(Url{"https://example.com/"}));
  // The JSON gives the raw code, and -25204 is cannotComplete.
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXHelp").error, AXError::cannotComplete);
  EXPECT_TRUE(desktop.isAttributeSettable(win, "AXPosition").value);
  // Two names with a length delta of -1 leave one value.
  EXPECT_EQ(desktop.copyMultipleAttributeValues(win, {"AXTitle", "AXMain"}, false).value.asArray()->size(), 1u);
  EXPECT_EQ(desktop.frontmostApplication()->activationPolicy(), ActivationPolicy::accessory);
  EXPECT_EQ(desktop.frontmostApplication()->bundleIdentifier(), "com.example.notes");
  // The "dict" wrapper is gone after loading, so "a" is found directly under JVMOptions.
  EXPECT_EQ(desktop.bundleInfo("/Applications/Notes.app")->find("JVMOptions")->find("a")->asInteger()[0], 1);
  EXPECT_TRUE(desktop.isSecureEventInputEnabled());
  EXPECT_TRUE(desktop.displayIsAsleep(3));
  EXPECT_EQ(desktop.applicationsToOpen("http://x.invalid/"), std::vector<std::string>{"/Applications/Other.app"});
  // Handlers are kept per scheme: http has one, and https answers with no list.
  EXPECT_FALSE(desktop.applicationsToOpen("https://x.invalid/"));
  EXPECT_EQ(desktop.copyWindowInfo(window_list::onScreenOnly, 0)->asArray()->size(), 1u);
  EXPECT_EQ(desktop.runningApplications().size(), 2u);  // the standard base keeps the Finder
}

TEST(Scene, TheSampleSceneFileLoads) {
  // QV_SOURCE_DIR has to be a string literal set by the build, since it is joined to the path by
  // literal concatenation.
  std::FILE* file = std::fopen(QV_SOURCE_DIR "/native/platform/sim/scenes/notes.json", "rb");
  ASSERT_NE(file, nullptr);
  std::string text;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  std::fclose(file);
  auto parsed = parseScene(text);
  ASSERT_TRUE(std::holds_alternative<Scene>(parsed)) << std::get<std::string>(parsed);
  Desktop desktop(std::get<Scene>(parsed));
  // The JSON file must keep pid 50001 and the tags notes-window and notes-save, which are looked
  // up here.
  EXPECT_EQ(desktop.copyAttributeValue(desktop.application(50001), "AXMainWindow").value,
            Value(desktop.element("notes-window")));
  EXPECT_EQ(desktop.performAction(desktop.element("notes-save"), "AXPress"), AXError::success);
}

TEST(Scene, JsonFaultsAreNamed) {
  // Each case pairs a faulty scene with a piece of text its message must contain, mostly the path
  // to the fault. The rest of the wording may change freely.
  struct Case {
    const char* json;
    const char* where;
  } cases[] = {
      {R"({"apps": [{"bundleId": "x"}]})", "apps[0]"},
      {R"({"apps": [{"pid": 5, "element": {"children": [{"colour": 1}]}}]})", "apps[0].element.children[0]"},
      {R"({"windows": [{"number": -1, "pid": 1}]})", "windows[0].number"},
      {R"({"apps": [{"pid": 5, "element": {"attributes": {"AXPosition": {"point": [1]}}}}]})", "AXPosition"},
      {R"({"apps": [{"pid": 5, "element": {"attributes": {"AXChildren": [{"ref": "x"}]}}}]})", "AXChildren"},
      {R"({"base": "mars"})", "base"},
      {R"({"trusted": 1})", "trusted"},
      {R"({"a": 1, "a": 2})", "scene"},
      {R"([1, 2])", "scene"},
  };
  for (auto& c : cases) {
    auto parsed = parseScene(c.json);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.json;
    EXPECT_NE(std::get<std::string>(parsed).find(c.where), std::string::npos) << std::get<std::string>(parsed);
  }
  // The "empty" base really starts from nothing, unlike the default, which brings the Finder
  // along.
  auto empty = parseScene(R"({"base": "empty"})");
  ASSERT_TRUE(std::holds_alternative<Scene>(empty));
  EXPECT_TRUE(std::get<Scene>(empty).apps.empty());
}

TEST(Desktop, DeliveriesFromManyThreadsStopWhenTheSourceGoes) {
  Desktop desktop(notesScene());
  RunLoop loop;
  std::atomic<int> delivered{0};
  std::atomic<bool> removed{false};
  std::atomic<int> afterRemoval{0};
  auto observer = desktop.createObserver(50001, [&](const Element&, const std::string&) {
    ++delivered;
    // The flag is set only after removeSource has returned, so a callback that sees it true was
    // delivered too late.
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
  // The emitters are still running during these rounds, which gives a late delivery every chance
  // to show up.
  for (int i = 0; i < 50; ++i) loop.runPending();
  go = false;
  for (auto& emitter : emitters) emitter.join();
  // One last run picks up anything queued between the final round and the join.
  loop.runPending();
  EXPECT_EQ(afterRemoval.load(), 0);
}

TEST(Desktop, RandomIsSeededAndCanFail) {
  // Both desktops start from the same default seed, so their first 16 bytes must agree.
  Desktop one(Scene::standard()), two(Scene::standard());
  std::uint8_t a[16], b[16];
  ASSERT_TRUE(one.fill(a));
  ASSERT_TRUE(two.fill(b));
  // Arrays would compare by address, so the bytes are copied into strings to compare their
  // contents.
  EXPECT_EQ(std::string(a, a + 16), std::string(b, b + 16));
  one.setRandomFails(true);
  EXPECT_FALSE(one.fill(a));
}

}  // namespace
}  // namespace platform::sim
