// Discovery, scans and the listing, in-process on a manual clock: what a
// "List" answers after the first exclusions, where it is partial, and what it
// never shows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "native/window-adapter/engine/engine_fixture_for_test.h"
#include "native/window-adapter/windows/window_list.h"

namespace adapter {
namespace {

using namespace adapter::testing;
using nlohmann::json;

constexpr pid_t kNotes = 50001, kBrowser = 50002, kSecret = 50003, kOwn = 50004;

sim::AppSpec withWindows(sim::AppSpec app, std::vector<sim::NodeSpec> windows) {
  for (auto& window : windows) app.element.child(std::move(window));
  return app;
}

sim::NodeSpec page(const std::string& title, const std::string& address, const std::string& tag) {
  auto window = sim::window(title, {{0, 0}, {800, 600}}, tag);
  window.set("AXDocument", address);
  return window;
}

// Notes with two windows and a system dialog, a browser with a readable page,
// a page of an excluded domain and a private window, an excluded app, the
// desktop app itself and the adapter's parent.
sim::Scene desk() {
  sim::Scene scene = sim::Scene::standard();
  auto plan = sim::window("Plan", {{100, 100}, {400, 300}}, "plan");
  plan.set("AXMain", true);
  auto ideas = sim::window("Ideas", {{120, 120}, {400, 300}}, "ideas");
  ideas.set("AXMinimized", true);
  auto dialog = sim::window("Allow?", {{0, 0}, {200, 100}}, "dialog");
  dialog.set("AXSubrole", "AXSystemDialog");
  scene.apps.push_back(withWindows(sim::app(kNotes, "com.example.notes", "Notes"), {plan, ideas, dialog}));
  scene.apps.push_back(withWindows(sim::app(kBrowser, "com.example.browser", "Sim Browser"),
                                   {page("Docs", "https://docs.example.com/a", "docs"),
                                    page("Bank", "https://my.bank.example/", "bank"),
                                    page("Private Browsing", "https://docs.example.com/b", "private")}));
  scene.apps.push_back(withWindows(sim::app(kSecret, "com.example.secret", "Secret"), {sim::window("S", {}, "s")}));
  scene.apps.push_back(withWindows(sim::app(kOwn, "dev.quorvandel.desktop", "Quorvandel"), {sim::window("Q", {}, "q")}));
  scene.apps.push_back(withWindows(sim::app(40001, "com.example.parent", "Parent"), {sim::window("P", {}, "p")}));
  scene.frontmost = kNotes;
  return scene;
}

const std::string kRule =
    R"({"apps":["com.example.secret"],"domains":["bank.example"],"hosts":[],"notFromOutside":[],"origins":[]})";

json listing(const std::string& answer) { return json::parse(answer)["listing"]; }

std::vector<std::string> titles(const json& listed) {
  std::vector<std::string> out;
  for (const auto& subject : listed["subjects"]) out.push_back(subject.value("title", "?"));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Listing, AfterTheFirstExclusionsEveryReadableWindowIsListedAndNothingElse) {
  EngineOnScene engine(desk());
  EXPECT_EQ(engine.list(), R"({"_tag":"Listed","id":9,"listing":{"partial":true,"reads":["find","depth"],"subjects":[]}})");
  engine.handle(excludeBody(kRule));
  // The survey has not run: nothing is known yet, and the listing says so.
  EXPECT_TRUE(listing(engine.list()).value("partial", false));
  engine.settle();

  json listed = listing(engine.list());
  EXPECT_FALSE(listed.contains("partial"));
  EXPECT_EQ(titles(listed), (std::vector<std::string>{"Docs", "Ideas", "Plan"}));

  json docs, plan;
  for (const auto& subject : listed["subjects"]) {
    if (subject["title"] == "Docs") docs = subject;
    if (subject["title"] == "Plan") plan = subject;
    EXPECT_EQ(subject["subject"], "w" + subject["lifetime"].get<std::string>());
    EXPECT_EQ(subject["firstHistory"], subject["subject"].get<std::string>() + ".1");
  }
  docs.erase("firstHistory"), docs.erase("lifetime"), docs.erase("subject");
  EXPECT_EQ(docs.dump(), R"({"address":"https://docs.example.com/a","allows":{"background":true,"image":true,)"
                         R"("intents":["expand","collapse","select","reveal","press","set"]},)"
                         R"("app":{"id":"com.example.browser","name":"Sim Browser"},"inFront":false,"kind":"window",)"
                         R"("outsideBrowser":"com.example.browser","state":"live","title":"Docs"})");
  EXPECT_TRUE(plan.value("inFront", false));
  for (const auto& subject : listed["subjects"])
    if (subject["title"] == "Ideas") {
      EXPECT_EQ(subject["state"], "hidden");
    }

  // The same request again: the same keys.
  json again = listing(engine.list());
  EXPECT_EQ(again["subjects"].size(), 3u);
  std::set<std::string> first, second;
  for (const auto& s : listed["subjects"]) first.insert(s["subject"]);
  for (const auto& s : again["subjects"]) second.insert(s["subject"]);
  EXPECT_EQ(first, second);
}

TEST(Listing, ThePageOfTheAdapterAndItsParentNeverExistsAndPidsBelowOneAreSkipped) {
  auto scene = desk();
  scene.windows.push_back(sim::serverWindow(1, 0));
  scene.windows.push_back(sim::serverWindow(2, -5));
  scene.windows.push_back(sim::serverWindow(3, 40000));
  scene.windows.push_back(sim::serverWindow(4, 40001));
  EngineOnScene engine(scene);
  engine.open(kRule);
  const auto& pages = engine.adapter.listingForTest().table.pages;
  for (pid_t pid : {0, -5, 40000, 40001}) EXPECT_FALSE(pages.count(pid)) << pid;
  // A launch notification for the parent changes nothing either.
  engine.desktop.relaunchSamePid(40001);
  engine.settle();
  EXPECT_FALSE(pages.count(40001));
  EXPECT_TRUE(pages.count(kNotes));
}

TEST(Listing, IsPartialWhereTheScansCannotTellEverything) {
  struct Case {
    const char* name;
    std::function<void(sim::Scene&)> setup;
    std::vector<std::string> titles;
  };
  std::vector<Case> cases = {
      {"a browser whose window list fails keeps its windows back",
       [](sim::Scene& scene) {
         for (auto& app : scene.apps)
           if (app.pid == kBrowser) app.element.fail("AXWindows", platform::AXError::cannotComplete);
       },
       {"Ideas", "Plan"}},
      {"no handler for https: ordinary apps cannot be identified",
       [](sim::Scene& scene) { scene.urlHandlers.erase("https"); }, {}},
      {"no lifetime can be drawn: rows without entries",
       [](sim::Scene& scene) { scene.randomFails = true; }, {}},
      {"the window list of the window server cannot be read",
       [](sim::Scene& scene) { scene.windowListFails = true; }, {}},
  };
  for (const auto& c : cases) {
    auto scene = desk();
    c.setup(scene);
    EngineOnScene engine(scene);
    engine.open(kRule);
    json listed = listing(engine.list());
    EXPECT_TRUE(listed.value("partial", false)) << c.name;
    EXPECT_EQ(titles(listed), c.titles) << c.name;
  }
}

TEST(Listing, AStalledFirstScanLeavesTheListingPartialUntilItEnds) {
  EngineOnScene engine(desk());
  engine.handle(excludeBody(kRule));
  engine.background->drain();  // the survey
  engine.loop.runPending();    // its result starts the first pass
  EXPECT_TRUE(listing(engine.list()).value("partial", false));
  engine.settle();
  EXPECT_FALSE(listing(engine.list()).contains("partial"));
}

TEST(Listing, ExclusionsDuringAScanPublishNothingUnderTheOldRule) {
  EngineOnScene engine(desk());
  engine.handle(excludeBody(kNoExclusions));
  // Every scan runs to its end under the first rule; none has published yet.
  engine.background->drain();
  engine.loop.runPending();
  engine.background->drain();
  // The notes app becomes excluded before the scans' results reach the main thread.
  engine.handle(excludeBody(R"({"apps":["com.example.notes"],"domains":[],"hosts":[],"notFromOutside":[],"origins":[]})", 2));
  EXPECT_EQ(engine.sent.back(), R"({"_tag":"Excluded","id":2})");
  engine.settle();
  EXPECT_TRUE(listing(engine.list()).value("partial", false));
  EXPECT_EQ(engine.adapter.censusForTest().windows, 0u);
  // Rescanned under the new rule: the notes app is never shown.
  engine.runFor(1.0);
  json listed = listing(engine.list());
  EXPECT_FALSE(listed.contains("partial"));
  EXPECT_EQ(titles(listed), (std::vector<std::string>{"Bank", "Docs", "S"}));
}

TEST(Listing, AnAppLaunchedLaterIsListedAfterTheNextPassAndATerminatedOneClosesItsWindows) {
  EngineOnScene engine(desk());
  engine.open(kRule);
  json before = listing(engine.list());
  ASSERT_EQ(before["subjects"].size(), 3u);
  engine.desktop.launch(withWindows(sim::app(50010, "com.example.mail", "Mail"), {sim::window("Inbox", {}, "inbox")}));
  engine.settle();
  EXPECT_EQ(titles(listing(engine.list())), (std::vector<std::string>{"Docs", "Ideas", "Inbox", "Plan"}));

  std::set<std::string> notesKeys;
  for (const auto& s : before["subjects"])
    if (s["app"]["id"] == "com.example.notes") notesKeys.insert(s["subject"]);
  engine.drainSent();
  engine.desktop.terminate(kNotes);
  engine.settle();
  std::set<std::string> closed;
  for (const auto& body : engine.drainSent()) {
    json message = json::parse(body);
    ASSERT_EQ(message["_tag"], "Changed") << body;
    EXPECT_EQ(message["change"].size(), 3u) << body;  // change, lifetime, subject
    EXPECT_EQ(message["change"]["change"], "closed");
    EXPECT_TRUE(closed.insert(message["change"]["subject"]).second) << "one closed notice each";
  }
  EXPECT_EQ(closed, notesKeys);
  EXPECT_EQ(titles(listing(engine.list())), (std::vector<std::string>{"Docs", "Inbox"}));
}

TEST(Listing, EachAnswerSaysOnlyWhatItsOwnWindowsAre) {
  // A browser's page first, then an ordinary window in its place: nothing of the
  // page (its address, its browser) stays with the window listed after it.
  EngineOnScene engine(desk());
  engine.desktop.terminate(kNotes);
  engine.open(kRule);
  json first = listing(engine.list());
  ASSERT_EQ(titles(first), (std::vector<std::string>{"Docs"}));
  ASSERT_TRUE(first["subjects"][0].contains("outsideBrowser"));

  engine.desktop.launch(withWindows(sim::app(50010, "com.example.mail", "Mail"), {sim::window("Inbox", {}, "inbox")}));
  engine.desktop.terminate(kBrowser);
  engine.settle();
  json inbox = listing(engine.list())["subjects"];
  ASSERT_EQ(inbox.size(), 1u);
  inbox = inbox[0];
  inbox.erase("firstHistory"), inbox.erase("lifetime"), inbox.erase("subject");
  EXPECT_EQ(inbox.dump(), R"({"allows":{"background":true,"image":true,)"
                          R"("intents":["expand","collapse","select","reveal","press","set"]},)"
                          R"("app":{"id":"com.example.mail","name":"Mail"},"inFront":false,"kind":"window",)"
                          R"("state":"live","title":"Inbox"})");
}

TEST(Listing, WindowListNotificationsMarkThePageForARescan) {
  EngineOnScene engine(desk());
  engine.open(kRule);
  ASSERT_EQ(listing(engine.list())["subjects"].size(), 3u);
  auto& desktop = engine.desktop;

  // A new window: created, then announced; the next discovery tick rescans.
  auto notesApp = desktop.application(kNotes);
  auto draft = desktop.addChild(notesApp, sim::window("Draft", {}, "draft"));
  desktop.emit(draft, "AXWindowCreated");
  engine.settle();
  EXPECT_TRUE(listing(engine.list()).value("partial", false));
  engine.runFor(0.3);
  EXPECT_EQ(titles(listing(engine.list())), (std::vector<std::string>{"Docs", "Draft", "Ideas", "Plan"}));

  // A retitled window leaves the listing until its page has been scanned again.
  desktop.setValue(desktop.element("plan"), "AXTitle", platform::Value("Plan B"));
  desktop.emit(desktop.element("plan"), "AXTitleChanged");
  engine.settle();
  EXPECT_EQ(titles(listing(engine.list())), (std::vector<std::string>{"Docs", "Draft", "Ideas"}));
  engine.runFor(0.3);
  EXPECT_EQ(titles(listing(engine.list())), (std::vector<std::string>{"Docs", "Draft", "Ideas", "Plan B"}));

  // A moved notification about an element with neither row nor entry is ignored.
  auto stray = desktop.addChild(notesApp, sim::node("AXGroup", "stray"));
  desktop.emit(stray, "AXWindowMoved");
  engine.settle();
  EXPECT_FALSE(listing(engine.list()).contains("partial"));

  // The app element itself: every row of the page goes until the rescan.
  desktop.emit(notesApp, "AXWindowMoved");
  engine.settle();
  EXPECT_EQ(titles(listing(engine.list())), (std::vector<std::string>{"Docs"}));
}

TEST(Listing, AWindowAllowsAPictureWhereTheSystemGivesOneAndTheLastPassSawTheGrant) {
  auto image = [](EngineOnScene& engine) {
    json listed = listing(engine.list());
    for (const auto& subject : listed["subjects"])
      if (subject["title"] == "Plan") return subject["allows"]["image"].dump();
    return std::string("no Plan");
  };
  auto old = desk();
  old.osMajor = 13;
  EngineOnScene before14(old);
  before14.open(kRule);
  EXPECT_EQ(image(before14), "false");

  // A grant taken away shows at once; one given shows after the next discovery pass.
  EngineOnScene engine(desk());
  engine.open(kRule);
  EXPECT_EQ(image(engine), "true");
  engine.desktop.setCaptureGranted(false);
  EXPECT_EQ(image(engine), "false");
  engine.desktop.emit(engine.desktop.application(kNotes), "AXWindowMoved");
  engine.runFor(0.3);
  engine.desktop.setCaptureGranted(true);
  EXPECT_EQ(image(engine), "false");
  engine.desktop.emit(engine.desktop.application(kNotes), "AXWindowMoved");
  engine.runFor(0.3);
  EXPECT_EQ(image(engine), "true");
}

TEST(Listing, WithoutTrustTheListingIsEmptyAndPartialAndTheTableSuspendedOnce) {
  EngineOnScene engine(desk());
  engine.open(kRule);
  ASSERT_EQ(listing(engine.list())["subjects"].size(), 3u);
  engine.desktop.setTrusted(false);
  // Requests past the trust check are refused; the discovery tick suspends the table.
  EXPECT_EQ(engine.list(), R"({"_tag":"Error","error":"unavailable","id":9})");
  engine.runFor(0.3);
  EXPECT_TRUE(engine.adapter.listingForTest().suspended);
  engine.desktop.setTrusted(true);
  engine.runFor(16);
  json listed = listing(engine.list());
  EXPECT_FALSE(engine.adapter.listingForTest().suspended);
  EXPECT_EQ(titles(listed), (std::vector<std::string>{"Docs", "Ideas", "Plan"}));
}


TEST(Listing, AScanStopsWhenItsBudgetIsSpentAndKeepsWhatItLookedAt) {
  sim::Scene scene = sim::Scene::standard();
  auto slow = sim::app(50020, "com.example.slow", "Slow");
  // Each look takes 0.6 s (two messages of 0.3 s): four fit in the scan's 2.2 s.
  for (int i = 0; i < 10; ++i) {
    auto window = sim::window("W" + std::to_string(i), {}, "w" + std::to_string(i));
    window.latency = 0.3;
    slow.element.child(window);
  }
  scene.apps.push_back(slow);
  EngineOnScene engine(scene);
  engine.open();
  json listed = listing(engine.list());
  EXPECT_TRUE(listed.value("partial", false));
  EXPECT_EQ(listed["subjects"].size(), 4u);
  const auto& page = *engine.adapter.listingForTest().table.page(50020);
  EXPECT_FALSE(page.complete);
  EXPECT_EQ(page.backoff, 0.5);  // retried after its first backoff
}


TEST(Listing, WindowOwnersSkipEntriesWithoutAnOrdinaryLayerOrAnOwner) {
  namespace key = platform::window_key;
  using platform::Dictionary, platform::Value;
  platform::ManualClock clock;
  sim::Desktop desktop(sim::Scene::standard(), clock);
  auto entry = [](std::optional<Value> layer, std::optional<Value> pid) {
    Dictionary d;
    if (layer) d[key::layer] = *layer;
    if (pid) d[key::ownerPid] = *pid;
    return Value(d);
  };
  desktop.setWindowListOverride(Value(platform::Array{
      entry(Value(0), Value(50001)), entry(Value(19), Value(50002)), entry(Value(20), Value(50003)),
      entry(Value(-1), Value(50004)), entry(std::nullopt, Value(50005)), entry(Value(0), std::nullopt),
      entry(Value(0), Value("50006")), entry(Value(3.0), Value(50007)), entry(Value(0), Value(5e12))}));
  EXPECT_EQ(windowOwners(desktop), (std::unordered_set<pid_t>{50001, 50002, 50007}));
  // A list that is not a list of dictionaries, or none at all, is no answer (not an empty one).
  desktop.setWindowListOverride(Value(platform::Array{Value(1)}));
  EXPECT_EQ(windowOwners(desktop), std::nullopt);
  desktop.setWindowListOverride(std::nullopt);
  desktop.setWindowListFails(true);
  EXPECT_EQ(windowOwners(desktop), std::nullopt);
}

TEST(Listing, NotificationsForUnknownElementsAndAnAppEndingMidScanChangeNothingWrong) {
  EngineOnScene engine(desk());
  engine.handle(excludeBody(kRule));
  engine.background->drain();  // survey
  engine.loop.runPending();
  // The browser ends while its scan is under way.
  engine.desktop.terminate(kBrowser);
  engine.settle();
  EXPECT_FALSE(engine.adapter.listingForTest().table.page(kBrowser));
  auto stray = engine.desktop.addChild(engine.desktop.application(kNotes), sim::node("AXGroup", "stray2"));
  engine.desktop.emit(stray, "AXUIElementDestroyed");
  engine.settle();
  json listed = listing(engine.list());
  EXPECT_FALSE(listed.contains("partial"));
  EXPECT_EQ(titles(listed), (std::vector<std::string>{"Ideas", "Plan"}));
}

TEST(Listing, AListingThatCannotBeEncodedGivesNoWindowToTheDesktopApp) {
  sim::Scene scene = sim::Scene::standard();
  scene.apps.push_back(withWindows(sim::app(kNotes, "com.example.notes", "Notes"),
                                   {sim::window("Plan", {}, "plan"), sim::window("Bad \xff", {}, "bad")}));
  EngineOnScene engine(scene);
  engine.unencodableExpected = true;
  engine.open();
  auto& desktop = engine.desktop;
  std::size_t before = engine.sent.size();
  engine.handle(R"({"_tag":"List","id":9})");
  EXPECT_EQ(engine.sent.size(), before) << "the answer is dropped";

  // So neither window was given: closing one announces nothing.
  auto plan = desktop.element("plan");
  desktop.remove(plan);
  desktop.emit(plan, "AXUIElementDestroyed");
  engine.settle();
  EXPECT_EQ(engine.sent.size(), before);

  // Once a listing with it has gone out, the other one's close is announced.
  desktop.setValue(desktop.element("bad"), "AXTitle", platform::Value("Fine"));
  desktop.emit(desktop.element("bad"), "AXTitleChanged");
  engine.runFor(0.3);
  json listed = listing(engine.list());
  ASSERT_EQ(listed["subjects"].size(), 1u);
  auto fine = desktop.element("bad");
  desktop.remove(fine);
  desktop.emit(fine, "AXUIElementDestroyed");
  engine.settle();
  EXPECT_EQ(engine.sent.back(), R"({"_tag":"Changed","change":{"change":"closed","lifetime":")" +
                                    listed["subjects"][0]["lifetime"].get<std::string>() + R"(","subject":")" +
                                    listed["subjects"][0]["subject"].get<std::string>() + R"("}})");
}

}  // namespace
}  // namespace adapter
