// Change notices, the input tick and the input watch, in-process on a manual
// clock: what goes out, when, and for which windows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "native/platform/events.h"
#include "native/window-adapter/engine/engine_fixture_for_test.h"

namespace adapter {
namespace {

using namespace adapter::testing;
using nlohmann::json;
namespace type = platform::event_type;

constexpr pid_t kNotes = 50001;
const platform::RectF kPlan{{100, 100}, {400, 300}}, kIdeas{{120, 120}, {400, 300}};

sim::Scene notes() {
  sim::Scene scene = sim::Scene::standard();
  auto app = sim::app(kNotes, "com.example.notes", "Notes");
  auto plan = sim::window("Plan", kPlan, "plan");
  plan.child(sim::node("AXTextField", "field").set("AXValue", "draft"));
  app.element.child(plan);
  app.element.child(sim::window("Ideas", kIdeas, "ideas"));
  app.element.refer("AXFocusedWindow", "plan");
  scene.apps.push_back(app);
  scene.windows.push_back(sim::serverWindow(1, kNotes, kPlan));
  scene.windows.push_back(sim::serverWindow(2, kNotes, kIdeas));
  scene.frontmost = kNotes;
  return scene;
}

struct Notices : ::testing::Test, EngineOnScene {
  Notices() : EngineOnScene(notes()) {}

  void SetUp() override { open(); }

  // The window entry of a scene window, by its tag.
  std::shared_ptr<WindowEntry> entry(const std::string& tag) {
    platform::Element element = desktop.element(tag);
    // Every window of the scene has an entry once discovery has published; listing gives it.
    json listed = json::parse(list(77));
    for (const auto& subject : listed["listing"]["subjects"]) {
      auto found = adapter.subject(subject["subject"], std::nullopt);
      auto* window = std::get_if<std::shared_ptr<WindowEntry>>(&found);
      if (window && (*window)->element == Element{element}) return *window;
    }
    return nullptr;
  }

  void watch(const std::shared_ptr<WindowEntry>& window) { adapter.watchWindow(*window, *adapter.app(*window)); }

  std::vector<json> changes() {
    std::vector<json> out;
    for (const auto& body : drainSent()) {
      json message = json::parse(body);
      if (message["_tag"] == "Changed") out.push_back(message["change"]);
    }
    return out;
  }
};

TEST_F(Notices, ChangesOfAListedWindowAreCoalescedIntoOneContentChange) {
  auto plan = entry("plan");
  ASSERT_TRUE(plan && plan->listed);
  watch(plan);
  drainSent();
  auto field = desktop.element("field");
  desktop.emit(field, "AXValueChanged");
  runFor(0.02);
  desktop.emit(field, "AXValueChanged");
  runFor(0.029);
  EXPECT_TRUE(changes().empty()) << "the flush comes 0.05 s after the first mark";
  runFor(0.002);
  auto sentChanges = changes();
  ASSERT_EQ(sentChanges.size(), 1u);
  EXPECT_EQ(sentChanges[0].dump(), R"({"change":"content","history":")" + plan->key + R"(.1","lifetime":")" +
                                       plan->lifetime + R"(","revision":1,"subject":")" + plan->key + R"("})");
  runFor(1.0);
  EXPECT_TRUE(changes().empty());
}

TEST_F(Notices, TheFlushHandlesKeysInAscendingOrderWithinItsBudget) {
  auto plan = entry("plan"), ideas = entry("ideas");
  watch(plan), watch(ideas);
  drainSent();
  // Each look takes 0.2 s: the second window does not fit in the flush's 0.25 s.
  desktop.setLatency(desktop.element("plan"), 0.2);
  desktop.setLatency(desktop.element("ideas"), 0.2);
  adapter.mark(*plan);
  adapter.mark(*ideas);
  runFor(0.05);
  auto sentChanges = changes();
  ASSERT_EQ(sentChanges.size(), 1u);
  EXPECT_EQ(sentChanges[0]["subject"], std::min(plan->key, ideas->key));
  EXPECT_EQ(std::max(plan, ideas, [](auto& a, auto& b) { return a->key < b->key; })->revision, 0u);
}

TEST_F(Notices, AnUnlistedWindowCountsRevisionsButSendsNothing) {
  auto plan = entry("plan");
  // A fresh entry of the same window, never given to the desktop app.
  plan->listed = false;
  watch(plan);
  drainSent();
  desktop.emit(desktop.element("field"), "AXValueChanged");
  runFor(0.1);
  EXPECT_TRUE(changes().empty());
  EXPECT_EQ(plan->revision, 1u);
}

TEST_F(Notices, ADestroyedWindowIsClosedAndOnlyAListedOneIsAnnounced) {
  auto plan = entry("plan"), ideas = entry("ideas");
  ideas->listed = false;
  watch(plan), watch(ideas);
  drainSent();
  for (const char* tag : {"plan", "ideas"}) {
    auto element = desktop.element(tag);
    desktop.emit(element, "AXUIElementDestroyed");
  }
  runFor(0.1);
  auto sentChanges = changes();
  ASSERT_EQ(sentChanges.size(), 1u);
  EXPECT_EQ(sentChanges[0].dump(),
            R"({"change":"closed","lifetime":")" + plan->lifetime + R"(","subject":")" + plan->key + R"("})");
  EXPECT_EQ(adapter.censusForTest().windows, 0u);
}

TEST_F(Notices, KeyboardInputTouchesTheFocusedWindowAndQuietInputNothing) {
  auto plan = entry("plan"), ideas = entry("ideas");
  desktop.input(type::keyDown);  // before the watch: never counted
  watch(plan), watch(ideas);
  runFor(0.1);
  drainSent();
  desktop.input(type::mouseMoved, platform::Point{300, 300});
  runFor(0.1);
  EXPECT_TRUE(changes().empty());
  desktop.input(type::keyDown);
  runFor(0.1);
  auto sentChanges = changes();
  ASSERT_EQ(sentChanges.size(), 1u);
  EXPECT_EQ(sentChanges[0].dump(),
            R"({"change":"member-input","lifetime":")" + plan->lifetime + R"(","subject":")" + plan->key + R"("})");
  EXPECT_EQ(plan->memberInput, 1u);
  EXPECT_EQ(ideas->memberInput, 0u);
}

TEST_F(Notices, PointerInputTouchesOnlyTheWatchedWindowWhoseFrameMatchesTheOneUnderThePointer) {
  auto plan = entry("plan"), ideas = entry("ideas");
  watch(plan), watch(ideas);
  runFor(0.1);
  drainSent();
  desktop.input(type::leftMouseDown, platform::Point{110, 110});
  runFor(0.1);
  auto sentChanges = changes();
  ASSERT_EQ(sentChanges.size(), 1u);
  EXPECT_EQ(sentChanges[0]["subject"], plan->key);
  // Over no window at all: nothing is touched by the pointer.
  desktop.input(type::leftMouseDown, platform::Point{1000, 800});
  runFor(0.1);
  EXPECT_TRUE(changes().empty());
}

TEST_F(Notices, WatchAnswersAndActivityFollowsEachChangeForThirtySecondsAfterTheLatestWatch) {
  EXPECT_EQ(loop.timerCount(), 1u);  // discovery only: nothing watched yet
  EXPECT_EQ(json::parse(ask(R"({"_tag":"Watch","id":3})")).dump(),
            R"({"_tag":"Watching","activity":{"held":false,"idleMs":1000000,"inputs":0},"id":3})")
      << "the scene's events last came at uptime 0";
  EXPECT_EQ(loop.timerCount(), 2u);
  drainSent();
  runFor(1.0);
  EXPECT_TRUE(drainSent().empty()) << "no input, no activity";
  desktop.input(type::leftMouseDown, platform::Point{600, 600});
  runFor(0.1);
  auto sent = drainSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"_tag":"Activity","activity":{"held":false,"idleMs":0,"inputs":1}})");

  runFor(18.9);  // second 20 after the first watch
  ask(R"({"_tag":"Watch","id":4})");
  drainSent();
  runFor(29.0);
  desktop.input(type::keyDown);
  runFor(0.1);
  EXPECT_EQ(drainSent().size(), 1u) << "within 30 s of the latest watch";
  runFor(1.0);
  EXPECT_EQ(loop.timerCount(), 1u) << "the watch's timer stops after its 30 s";
  desktop.input(type::keyDown);
  runFor(0.2);
  EXPECT_TRUE(drainSent().empty());
}

TEST_F(Notices, ClosingTheLastWatchedWindowStopsTheTimerAtOnce) {
  auto plan = entry("plan");
  watch(plan);
  EXPECT_EQ(loop.timerCount(), 2u);
  desktop.emit(desktop.element("plan"), "AXUIElementDestroyed");
  loop.runPending();
  EXPECT_EQ(loop.timerCount(), 1u);
}

TEST_F(Notices, DiscoveryTicksEveryQuarterSecondAndSurveysAtLeastThreeSecondsApart) {
  const double opened = clock.uptime();
  const auto& listing = adapter.listingForTest();
  EXPECT_EQ(listing.nextSurvey, opened + 3.0);
  runFor(2.9);
  EXPECT_EQ(listing.nextSurvey, opened + 3.0);
  runFor(0.1);  // the tick at second 3 starts the next survey
  EXPECT_EQ(listing.nextSurvey, opened + 6.0);
  // A scan that found everything is due again only after 15 s.
  EXPECT_EQ(listing.table.page(kNotes)->nextScan, opened + 15.0);
}

}  // namespace
}  // namespace adapter
