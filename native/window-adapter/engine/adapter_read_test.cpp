// The Read request in-process, over a simulated desktop on a manual clock: what a
// reading holds, its limits, its privacy, its failures and its pictures.
#include "native/window-adapter/engine/adapter.h"
#include "native/window-adapter/engine/background.h"

#include <gtest/gtest.h>

#include "codec/base64.h"
#include "native/platform/image.h"
#include "native/platform/sim/desktop.h"

namespace adapter {
namespace {

namespace sim = platform::sim;
using platform::RectF;

// The app, its server window and the frontmost setting in the scene share this pid, and start()
// looks the running app up by it, so a scene built without it cannot be used with the fixture.
constexpr pid_t kPid = 50001;
// Origin 100, 50 and size 400 by 300, in screen points. Readings give bounds from the window's
// corner, so the expected values below are scene positions less 100 across and 50 down.
const RectF kFrame{{100, 50}, {400, 300}};
// A complete exclusions object with all five lists present but empty: a rule is in force, and it
// excludes nothing.
const std::string kNone = R"({"apps":[],"domains":[],"hosts":[],"notFromOutside":[],"origins":[]})";

// Takes the node by value and returns it changed, so calls can be nested while a tree is built.
// The frame is in screen points, not relative to the parent node.
sim::NodeSpec framed(sim::NodeSpec node, RectF frame) {
  return node.set("AXPosition", frame.origin).set("AXSize", frame.size);
}

// Builds the standard scene plus one frontmost app with one window. The names "app" and "win" are
// how start() and the tests find these elements again, so they must stay unique in the scene.
sim::Scene notes(std::vector<sim::NodeSpec> children, const std::string& title = "Notes") {
  sim::Scene scene = sim::Scene::standard();
  sim::AppSpec app = sim::app(kPid, "com.example.notes", "Notes");
  auto window = sim::window(title, kFrame, "win");
  window.set("AXMain", true).set("AXMinimized", false);
  for (auto& child : children) window.child(std::move(child));
  app.element.named("app").child(std::move(window));
  // The main window is a reference by name to the child added just above, so both lead to the same
  // element.
  app.element.refer("AXMainWindow", "win");
  scene.apps.push_back(std::move(app));
  // The window server's view of the same window, number 7, with exactly the accessibility frame. A
  // second server window with equal bounds is enough to lose the picture, so the two frames must
  // agree.
  scene.windows.push_back(sim::serverWindow(7, kPid, kFrame));
  scene.frontmost = kPid;
  return scene;
}

// One button, one line of text and one password field. The field carries a value, a title and an
// action on purpose: a test can then tell "not read" from "not there".
std::vector<sim::NodeSpec> form() {
  return {framed(sim::node("AXButton", "save"), {{110, 60}, {80, 24}}).set("AXTitle", "Save").action("AXPress"),
          framed(sim::node("AXStaticText", "hello"), {{110, 100}, {200, 20}}).set("AXValue", "Hello there"),
          framed(sim::node("AXTextField", "secret"), {{110, 140}, {200, 24}})
              .set("AXSubrole", "AXSecureTextField")
              .set("AXValue", "hunter2")
              .set("AXTitle", "Password")
              .action("AXPress")};
}

// Runs one adapter over one simulated desktop. start() builds everything and leaves a window entry
// in `window`; read() sends a request for that window's key and picks the answer out of `sent`;
// reading() does the same but expects success. Time comes from the manual clock, so timeouts cost
// no real waiting.
struct Reader : ::testing::Test {
  platform::ManualClock clock;
  std::unique_ptr<sim::Desktop> desktop;
  std::unique_ptr<AX::Installed> installed;
  std::unique_ptr<platform::RunLoop> loop;
  std::vector<Message> sent;
  std::unique_ptr<Adapter> adapter;
  std::shared_ptr<AppEntry> app;
  std::shared_ptr<WindowEntry> window;
  // Incremented before use, so reads start at id 11 and stay clear of the ids 1 and 2 used by the
  // Exclude requests. It keeps counting across a second start().
  std::uint64_t nextId = 10;
  std::shared_ptr<HeldBackground> held;

  void TearDown() override { stop(); }

  // Everything in the reverse order of its making.
  void stop() {
    // Null before the first start(). The background work is drained while the adapter, loop and
    // desktop it may use still exist.
    if (held) held->drain();
    window.reset();
    app.reset();
    // The adapter was built with a reference to the loop and with the desktop's platform, so it
    // must go before both of them.
    adapter.reset();
    loop.reset();
    installed.reset();
    desktop.reset();
  }

  // Needs a scene that contains the app kPid and an element named "win". May be called again
  // within a test: the previous desktop is then torn down first, and earlier entries and keys are
  // no longer of use.
  void start(sim::Scene scene, bool browser = false) {
    stop();
    desktop = std::make_unique<sim::Desktop>(std::move(scene), clock);
    // On macOS a timeout set on the system-wide element is the default for the whole process, so
    // it also bounds calls to the app's own elements.
    desktop->setMessagingTimeout(desktop->systemWide(), AX::messagingTimeout);
    installed = std::make_unique<AX::Installed>(*desktop, clock, *desktop);
    loop = std::make_unique<platform::RunLoop>(clock);
    adapter = std::make_unique<Adapter>(desktop->platform(), *loop, [this](const Message& m) {
      sent.push_back(m);
      return true;
    });
    // Discovery stays put: the windows read here are the test's own.
    held = std::make_shared<HeldBackground>();
    adapter->useBackgroundForTest(held);
    // Puts an empty rule in force before any window is read. Its answer, id 1, lands in `sent` and
    // is thrown away by the clear() at the end.
    adapter->handle(R"({"_tag":"Exclude","exclusions":)" + kNone + R"(,"id":1})", clock.uptime());
    app = std::make_shared<AppEntry>(kPid, desktop->runningApplication(kPid), Element{desktop->application(kPid)},
                                     AppIdentity{"com.example.notes", "Notes", browser, false, std::nullopt});
    // The app is adopted before its window gets an entry, because entries are tied to the app they
    // are made for.
    adapter->adoptForTest(app);
    window = adapter->entry(Element{desktop->element("win")}, *app);
    sent.clear();
  }

  // `extra` is raw JSON placed after the subject, inside the "read" object, so it must begin with
  // a comma, as in ,"find":"SAVE". The default budget is large enough that the small scenes here
  // are not cut.
  std::variant<Reading, AdapterError> read(const std::string& extra = "", const std::string& budget =
                                                                              R"({"chars":100,"controls":50,"text":50})") {
    std::string body = R"({"_tag":"Read","id":)" + std::to_string(++nextId) + R"(,"read":{"app":"com.example.notes","budget":)" +
                       budget + R"(,"detail":"full","subject":")" + window->key + "\"" + extra + "}}";
    // Cleared first, so what is in `sent` afterwards belongs to this read alone. Tests rely on
    // this when they look for notices sent beside the answer.
    sent.clear();
    adapter->handle(body, clock.uptime());
    // The answer must already be there when handle() returns. Other messages, such as a Changed
    // notice, are passed over and stay in `sent`.
    for (const auto& m : sent) {
      if (const auto* r = std::get_if<Message::Read>(&m.payload)) return r->reading;
      if (const auto* e = std::get_if<Message::Error>(&m.payload)) return e->error;
    }
    ADD_FAILURE() << "no answer to " << body;
    // ADD_FAILURE does not leave the function, so some value must be returned; the test has failed
    // by then.
    return AdapterError::of(AdapterError::Kind::unavailable);
  }

  // For reads that must succeed. On a refusal it records the kind and reason as numbers and
  // returns an empty Reading, so callers should assert sizes before they index into it.
  Reading reading(const std::string& extra = "") {
    auto answer = read(extra);
    if (auto* r = std::get_if<Reading>(&answer)) return *r;
    ADD_FAILURE() << "refused " << static_cast<int>(std::get<AdapterError>(answer).kind) << " "
                  << static_cast<int>(std::get<AdapterError>(answer).reason);
    return {};
  }

  // Counts requests for one attribute of one element since the log was last cleared. A message may
  // ask for several names at once, so each name is compared, and a match adds 1.
  std::size_t reads(const std::string& tag, const std::string& attribute) {
    std::size_t n = 0;
    for (const auto& message : desktop->messages())
      if (message.element == desktop->element(tag))
        for (const auto& name : message.names) n += name == attribute;
    return n;
  }
};

AdapterError refusal(Reason reason) { return AdapterError::refusedFor(reason); }

TEST_F(Reader, AReadingOfAWindowAndTheSameKeysAgain) {
  start(notes(form()));
  Reading first = reading();
  // The button and the password field are controls; the static text is reported under `text`
  // instead.
  ASSERT_EQ(first.controls.size(), 2u);
  const Control& save = first.controls[0];
  EXPECT_EQ(save.control, "ax-1");
  EXPECT_EQ(save.role, "AXButton");
  EXPECT_EQ(save.name, "Save");
  // Rect is written height, width, x, y. The button is 80 by 24 at 110, 60 on the screen, which
  // gives 24, 80, 110 - 100 = 10 and 60 - 50 = 10.
  EXPECT_EQ(save.bounds, (Rect{24, 80, 10, 10}));
  EXPECT_EQ(save.state.offscreen, false);
  const Control& secret = first.controls[1];
  // The field is listed, so a caller knows it is there, but without the title "Password" or the
  // value that the scene gives it.
  EXPECT_TRUE(secret.isProtected);
  EXPECT_EQ(secret.name, std::nullopt);
  EXPECT_EQ(secret.value, std::nullopt);
  EXPECT_EQ(first.text, (std::vector<TextLine>{{Rect{20, 200, 10, 50}, std::nullopt, "Hello there"}}));
  EXPECT_TRUE(first.gaps.empty());
  // The second member is the root, empty because the whole window was read; the third says whether
  // anything was cut off.
  EXPECT_EQ(first.covered, (Covered{1, std::nullopt, false}));
  EXPECT_EQ(first.history, window->key + ".1");
  EXPECT_EQ(first.title, "Notes");
  EXPECT_EQ(first.app, (App{"com.example.notes", "Notes"}));
  EXPECT_EQ(first.allows, (Allows{true, true, Allows::all()}));
  EXPECT_TRUE(first.inFront);
  EXPECT_EQ(first.state, SubjectState::live);
  EXPECT_EQ(first.revision, 0u);
  EXPECT_EQ(first.frame, std::nullopt);
  EXPECT_FALSE(first.masksComplete);
  EXPECT_EQ(first.address, std::nullopt);
  // The password field's value, title and actions are never asked for.
  EXPECT_EQ(reads("secret", "AXValue") + reads("secret", "AXTitle"), 0u);
  for (const auto& message : desktop->messages())
    if (message.element == desktop->element("secret")) {
      EXPECT_NE(message.call, "copyActionNames");
    }
  // Compares whole readings, so control keys, history and revision must all stay the same when
  // nothing on the desktop changed.
  EXPECT_EQ(reading(), first);
}

TEST_F(Reader, LimitsCutNamesAndDropTitles) {
  start(notes({framed(sim::node("AXButton"), {{110, 60}, {80, 24}}).set("AXTitle", "Settings")}, "Sixsix"));
  auto answer = read("", R"({"chars":5,"controls":50,"text":50})");
  Reading cut = std::get<Reading>(answer);
  // With 5 characters allowed, "Settings" is cut to "Setti", while the six-character title
  // "Sixsix" is left out entirely instead of being shortened.
  EXPECT_EQ(cut.controls.at(0).name, "Setti");
  EXPECT_EQ(cut.title, std::nullopt);
  // The cut name and the dropped title together leave one limit gap, which has no bounds because
  // it is not about one place.
  EXPECT_EQ(cut.gaps, (std::vector<Gap>{{std::nullopt, std::nullopt, GapReason::limit}}));
  EXPECT_TRUE(cut.covered.truncated);
  // "Settings" has exactly 8 characters and passes whole, so the limit is inclusive. It also
  // applies to each string separately: name and title together have 14.
  Reading whole = std::get<Reading>(read("", R"({"chars":8,"controls":50,"text":50})"));
  EXPECT_EQ(whole.title, "Sixsix");
  EXPECT_TRUE(whole.gaps.empty());
}

TEST_F(Reader, FindAndDepthReaches) {
  start(notes(form()));
  // Matching ignores case, and it filters text as well as controls: "Hello there" does not match
  // and is absent.
  Reading found = reading(R"(,"find":"SAVE")");
  ASSERT_EQ(found.controls.size(), 1u);
  EXPECT_EQ(found.controls[0].name, "Save");
  EXPECT_TRUE(found.text.empty());
  Reading none = reading(R"(,"find":"Password")");  // a password field never matches
  EXPECT_TRUE(none.controls.empty());
}

TEST_F(Reader, WithinOneControlAndItsRefusals) {
  start(notes({framed(sim::node("AXGroup", "group"), {{100, 50}, {300, 200}})
                   .child(framed(sim::node("AXButton", "inner"), {{110, 60}, {40, 20}}).set("AXTitle", "Inner")),
               framed(sim::node("AXList", "list"), {{100, 260}, {300, 40}})
                   .child(framed(sim::node("AXStaticText"), {{100, 260}, {100, 20}}).set("AXValue", "row text")),
               framed(sim::node("AXTextField", "secret"), {{110, 140}, {200, 24}}).set("AXSubrole",
                                                                                       "AXSecureTextField")}));
  Reading whole = reading();
  std::string list, secret;
  // Keys are picked by role and protection rather than written out, since their numbers depend on
  // the order of the walk.
  for (const auto& c : whole.controls) {
    if (c.role == "AXList") list = c.control;
    if (c.isProtected) secret = c.control;
  }
  ASSERT_FALSE(list.empty());
  // A control key counts only together with the history it was read under, so the valid requests
  // below send both.
  std::string history = R"(,"history":")" + whole.history + "\"";
  Reading inside = reading(history + R"(,"within":")" + list + "\"");
  EXPECT_EQ(inside.covered.root, list);
  EXPECT_EQ(inside.text.at(0).text, "row text");
  // The first two cases name a control that exists, yet fail on the missing or foreign history.
  // With the right history, an unknown key is detachedControl, and a password field is refused as
  // excluded even though it was listed.
  struct Case {
    std::string extra;
    AdapterError error;
  } cases[] = {
      {R"(,"within":")" + list + "\"", refusal(Reason::documentChanged)},
      {R"(,"history":"w.9","within":")" + list + "\"", refusal(Reason::documentChanged)},
      {history + R"(,"within":"ax-999")", refusal(Reason::detachedControl)},
      {history + R"(,"within":")" + secret + "\"", refusal(Reason::excluded)},
  };
  for (const auto& c : cases) EXPECT_EQ(std::get<AdapterError>(read(c.extra)), c.error) << c.extra;
  // The list moved to another place in the tree.
  desktop->remove(desktop->element("list"));
  // The same request succeeded before the element was removed; the key is not passed on to another
  // element.
  EXPECT_EQ(std::get<AdapterError>(read(history + R"(,"within":")" + list + "\"")), refusal(Reason::detachedControl));
}

TEST_F(Reader, SubjectFailures) {
  start(notes(form()));
  // The key is right but the lifetime is not the window's own, so the window counts as unknown.
  EXPECT_EQ(std::get<AdapterError>(read(R"(,"lifetime":"AAAAAAAAAAAAAAAAAAAAAA")")),
            AdapterError::of(AdapterError::Kind::unknownSubject));
  desktop->setValue(desktop->element("win"), "AXMinimized", true);
  // A minimized window is refused only when visible content was demanded; the plain read after it
  // succeeds and reports the state as hidden.
  EXPECT_EQ(std::get<AdapterError>(read(R"(,"visibleOnly":true)")), refusal(Reason::subjectUnavailable));
  EXPECT_EQ(std::get<Reading>(read()).state, SubjectState::hidden);
  desktop->setValue(desktop->element("win"), "AXMinimized", false);

  // An app that answers too slowly: refused inside the budget.
  desktop->setLatency(desktop->element("win"), 1.0);
  double before = clock.uptime();
  EXPECT_EQ(std::get<AdapterError>(read()), refusal(Reason::subjectUnavailable));
  // Each call to the window now takes a second, so the read has to give up after very few of them.
  // The bound is measured on the manual clock.
  EXPECT_LT(clock.uptime() - before, 2.2);
  desktop->setLatency(desktop->element("win"), 0);

  // The window is destroyed after it was listed: closed, then unknown.
  window->listed = true;
  desktop->remove(desktop->element("win"));
  EXPECT_EQ(std::get<AdapterError>(read()), AdapterError::of(AdapterError::Kind::unknownSubject));
  bool closed = false;
  // Searches the messages of the read just made: one request produced both the error answer and
  // the notice.
  for (const auto& m : sent)
    if (const auto* c = std::get_if<Message::Changed>(&m.payload)) closed = closed || c->change.change == ChangeKind::closed;
  EXPECT_TRUE(closed);
  EXPECT_EQ(std::get<AdapterError>(read()), AdapterError::of(AdapterError::Kind::unknownSubject));
}

TEST_F(Reader, AnAppExcludedAfterListingIsRefused) {
  start(notes(form()));
  // The identifier differs from the app's only in case and must still match.
  adapter->handle(
      R"({"_tag":"Exclude","exclusions":{"apps":["COM.example.NOTES"],"domains":[],"hosts":[],"notFromOutside":[],"origins":[]},"id":2})",
      clock.uptime());
  EXPECT_EQ(std::get<AdapterError>(read()), refusal(Reason::excluded));
}

TEST_F(Reader, PicturesDrawnRegionsAndTheirRevision) {
  start(notes({framed(sim::node("AXGroup", "canvas"), {{120, 120}, {200, 100}}),
               framed(sim::node("AXButton"), {{110, 60}, {80, 24}}).set("AXTitle", "Save")}));
  Reading pictured = reading(R"(,"frame":"always")");
  ASSERT_TRUE(pictured.frame);
  // The crop is the whole window in points, 400 by 300, and the image is 800 by 600 pixels: two
  // pixels to a point each way.
  EXPECT_EQ(pictured.frame->crop, (Rect{300, 400, 0, 0}));
  auto png = codec::base64::decode(pictured.frame->png);
  ASSERT_TRUE(png);
  auto image = platform::decodePng(*png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 800u);
  EXPECT_EQ(image->height, 600u);
  ASSERT_EQ(pictured.gaps.size(), 1u);
  EXPECT_EQ(pictured.gaps[0].reason, GapReason::drawn);
  // The empty group is reported as drawn content: 200 by 100 at 120 - 100 = 20 and 120 - 50 = 70.
  EXPECT_EQ(pictured.gaps[0].bounds, (Rect{100, 200, 20, 70}));
  // The window entry keeps the drawn region between reads, so that later repaints can be compared
  // with it.
  ASSERT_EQ(window->regions.size(), 1u);
  std::uint64_t revision = pictured.revision;

  EXPECT_EQ(reading(R"(,"frame":"always")").revision, revision);  // nothing repainted
  // In the scene's coordinates the canvas covers x 120 to 320 and y 120 to 220. A repaint at 400,
  // 300 misses it, while the later one at 150, 150 falls inside and raises the revision by one.
  desktop->repaint(7, RectF{{400, 300}, {50, 20}});                 // outside the region
  EXPECT_EQ(reading(R"(,"frame":"always")").revision, revision);
  desktop->repaint(7, RectF{{150, 150}, {10, 10}});  // inside
  EXPECT_EQ(reading(R"(,"frame":"always")").revision, revision + 1);

  // ifDrawn without a drawn gap takes no picture.
  desktop->remove(desktop->element("canvas"));
  EXPECT_EQ(reading(R"(,"frame":"if-drawn")").frame, std::nullopt);
}

TEST_F(Reader, NoPictureWithoutTheGrantOrTheSameWindow) {
  start(notes(form()));
  desktop->setCaptureGranted(false);
  // Without the capture grant the reading itself still succeeds; it lacks the frame and says
  // through `allows` that images are not to be had.
  Reading denied = reading(R"(,"frame":"always")");
  EXPECT_EQ(denied.frame, std::nullopt);
  EXPECT_FALSE(denied.allows.image);
  desktop->setCaptureGranted(true);

  // Two windows of the app with the same bounds: no picture, no error.
  desktop->addWindow(sim::serverWindow(8, kPid, kFrame));
  EXPECT_EQ(reading(R"(,"frame":"always")").frame, std::nullopt);
  // Makes the match by bounds unique again, so that the next missing frame can only come from the
  // resize.
  desktop->removeWindow(8);

  // Resized during the capture.
  desktop->afterRead(desktop->element("win"), "AXSize", 3, [](sim::Desktop& d) {
    // Runs after the third read of the window's size, and one point of width is enough. The count
    // depends on how often the adapter reads the size before it captures: if that changes, this 3
    // may have to change too.
    d.setValue(d.element("win"), "AXSize", platform::Size{401, 300});
  });
  EXPECT_EQ(reading(R"(,"frame":"always")").frame, std::nullopt);
}

TEST_F(Reader, ACaptureThatNeverCompletesStillAnswersInTime) {
  start(notes(form()));
  desktop->setCaptureBehaviour({false, false, true, 0});
  double before = clock.uptime();
  // A capture that hangs costs the picture, not the reading: the answer is a normal Reading
  // without a frame.
  Reading late = reading(R"(,"frame":"always")");
  EXPECT_EQ(late.frame, std::nullopt);
  EXPECT_LT(clock.uptime() - before, 2.2);
}

TEST_F(Reader, MasksOfAPictureForAReadThatDidNotSeeEverything) {
  start(notes(form()));
  Reading found = reading(R"(,"find":"save","frame":"always")");
  ASSERT_TRUE(found.frame);
  // The search left the password field out of the controls, but the picture still shows it, so its
  // place is reported as a mask: 200 by 24 at 110 - 100 = 10 and 140 - 50 = 90.
  EXPECT_EQ(found.masked, (std::vector<Rect>{{24, 200, 10, 90}}));
  EXPECT_TRUE(found.masksComplete);
  Reading whole = reading(R"(,"frame":"always")");  // a whole read, not truncated: no mask read
  // An empty list here does not mean that nothing needs covering. The whole read already lists the
  // password field as a protected control with its bounds, and masksComplete stays false because
  // no separate search was made.
  EXPECT_TRUE(whole.masked.empty());
  EXPECT_FALSE(whole.masksComplete);
}

}  // namespace
}  // namespace adapter

namespace adapter {
namespace {

TEST_F(Reader, AnElectronAppIsAskedForItsAccessibilityTreeOnce) {
  sim::Scene scene = notes(form());
  scene.files.insert("/Applications/Notes.app/Contents/Frameworks/Electron Framework.framework");
  // Starts out false, so a true value after the reading must have been written by the adapter.
  scene.apps.back().element.set("AXManualAccessibility", false, true);
  start(std::move(scene));
  reading();
  auto flag = desktop->copyAttributeValue(desktop->element("app"), "AXManualAccessibility");
  ASSERT_TRUE(flag.ok());
  EXPECT_EQ(flag.value, platform::Value(true));
  EXPECT_TRUE(app->manualAccessibility);
  // Drops the messages of the first reading, including the write, so the loop below sees only the
  // second one.
  desktop->clearLog();
  reading();
  for (const auto& message : desktop->messages()) EXPECT_NE(message.call, "setAttributeValue");

  // Not an Electron app: never asked.
  start(notes(form()));
  // The second start() made a new app entry, so the flag checked here is not left over from the
  // first app.
  reading();
  EXPECT_FALSE(app->manualAccessibility);
}

TEST_F(Reader, TheMenuBarOfTheWindowsAppComesFirst) {
  sim::Scene scene = notes(form());
  // The bar is a child of the app element, not of the window, and is also named by the app's
  // AXMenuBar attribute below.
  scene.apps.back().element.child(
      sim::node("AXMenuBar", "bar")
          .child(sim::node("AXMenuBarItem").set("AXTitle", "Apple"))
          .child(sim::node("AXMenuBarItem").set("AXTitle", "File").child(sim::node("AXMenu").child(
              sim::node("AXMenuItem").set("AXTitle", "Save As…")))));
  scene.apps.back().element.refer("AXMenuBar", "bar");
  start(std::move(scene));
  Reading whole = reading();
  ASSERT_FALSE(whole.controls.empty());
  // Keys follow the reading order, so the bar takes ax-1, which the Save button has in a window
  // read without a menu bar.
  EXPECT_EQ(whole.controls[0].control, "ax-1");
  EXPECT_EQ(whole.controls[0].role, "AXMenuBar");
  EXPECT_EQ(whole.controls[1].name, "Save");  // the menus themselves are not read

  Reading found = reading(R"(,"find":"save")");
  std::vector<std::string> names;
  for (const auto& c : found.controls) names.push_back(c.name.value_or("-"));
  // A search does go into the menus. Menu matches come before those in the window, and the bar
  // itself, having no matching name, is left out.
  EXPECT_EQ(names, (std::vector<std::string>{"Save As…", "Save"}));
  EXPECT_EQ(found.controls[0].bounds, std::nullopt);  // in a menu
}

}  // namespace
}  // namespace adapter

namespace adapter {
namespace {

TEST_F(Reader, WithinAControlThatMovedIsRefusedRegionChanged) {
  start(notes({framed(sim::node("AXGroup", "box"), {{100, 50}, {300, 200}})
                   .child(framed(sim::node("AXList", "list"), {{100, 60}, {300, 40}})
                              .child(framed(sim::node("AXButton"), {{100, 60}, {40, 20}}).set("AXTitle", "In")))}));
  Reading whole = reading();
  std::string list;
  for (const auto& c : whole.controls)
    if (c.role == "AXList") list = c.control;
  ASSERT_FALSE(list.empty());
  // The box stops being a container of the anchor: the list is somewhere else now.
  desktop->setValue(desktop->element("box"), "AXRole", "AXUnknown");
  // The list still exists, so this is not detachedControl; what differs is the chain of containers
  // above it since the key was given out.
  EXPECT_EQ(std::get<AdapterError>(read(R"(,"history":")" + whole.history + R"(","within":")" + list + "\"")),
            refusal(Reason::regionChanged));
}

}  // namespace
}  // namespace adapter

namespace adapter {
namespace {

// A window whose only content is a group holding a web area with a button and a line of text. The
// web area starts 30 points below the window's top edge.
sim::Scene browsing(const std::string& url = "https://example.com/") {
  sim::Scene scene = notes({framed(sim::node("AXGroup", "page"), {{100, 80}, {400, 270}})
                                .child(framed(sim::node("AXWebArea", "web"), {{100, 80}, {400, 270}})
                                           .set("AXURL", url)
                                           .child(framed(sim::node("AXButton", "go"), {{110, 90}, {40, 20}})
                                                      .set("AXTitle", "Go")
                                                      .action("AXPress"))
                                           .child(framed(sim::node("AXStaticText"), {{110, 120}, {200, 20}})
                                                      .set("AXValue", "Welcome")))},
                           "Example");
  return scene;
}

TEST_F(Reader, ABrowserWindowIsReadFromItsWebArea) {
  start(browsing(), true);
  // The address stands in two places, the window's AXDocument and the web area's AXURL. The test
  // keeps them equal, here and when the page changes.
  desktop->setValue(desktop->element("win"), "AXDocument", std::string("https://example.com/"));
  Reading live = reading();
  EXPECT_EQ(live.address, "https://example.com/");
  ASSERT_EQ(live.controls.size(), 1u);
  const std::string go = live.controls[0].control;
  EXPECT_EQ(live.controls[0].name, "Go");
  // Bounds still count from the window, not from the web area: y is 120 - 50 = 70, not 120 - 80 =
  // 40.
  EXPECT_EQ(live.text, (std::vector<TextLine>{{Rect{20, 200, 10, 70}, std::nullopt, "Welcome"}}));
  EXPECT_EQ(live.covered, (Covered{1, std::nullopt, false}));

  // The recorded whole page gives the same keys and text.
  Reading recorded = reading(R"(,"visibleOnly":true)");
  ASSERT_EQ(recorded.controls.size(), 1u);
  EXPECT_EQ(recorded.controls[0].control, go);
  EXPECT_EQ(recorded.text, live.text);

  const std::string within = R"(,"history":")" + live.history + R"(","within":")" + go + "\"";
  EXPECT_EQ(reading(within).covered, (Covered{0, go, false}));
  // Another page in the same tab: the old history is over.
  desktop->setValue(desktop->element("web"), "AXURL", std::string("https://example.com/next"));
  desktop->setValue(desktop->element("win"), "AXDocument", std::string("https://example.com/next"));
  // The button itself was not touched, but its key belongs to a history that ended with the
  // address change. A read without history then succeeds on the new page.
  EXPECT_EQ(std::get<AdapterError>(read(within)), refusal(Reason::documentChanged));
  EXPECT_EQ(reading().address, "https://example.com/next");
}

}  // namespace
}  // namespace adapter
