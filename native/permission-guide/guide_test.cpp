#include "native/permission-guide/guide.h"

#include <gtest/gtest.h>

#include "native/platform/sim/desktop.h"
#include "native/platform/sim/guidance.h"

namespace guide {
namespace {

using platform::PrivacyPane;

TEST(Panes, FourExactWords) {
  EXPECT_EQ(paneFor("accessibility"), PrivacyPane::accessibility);
  EXPECT_EQ(paneFor("input-events"), PrivacyPane::inputMonitoring);
  EXPECT_EQ(paneFor("screen"), PrivacyPane::screenRecording);
  EXPECT_EQ(paneFor("system-audio"), PrivacyPane::screenRecording);
  for (const char* word : {"Screen", "microphone", "", "screen ", "input_events"}) EXPECT_EQ(paneFor(word), std::nullopt);
}

TEST(EnclosingApp, ThreeComponentsUpAndAnAppFolder) {
  EXPECT_EQ(enclosingApp("/Applications/Quorvandel.app/Contents/MacOS/quorvandel-permission-guide"),
            "/Applications/Quorvandel.app");
  EXPECT_EQ(enclosingApp("/Q.app/Contents/MacOS/guide"), "/Q.app");
  EXPECT_EQ(enclosingApp("/tmp/x/Contents/MacOS/guide"), std::nullopt);
  EXPECT_EQ(enclosingApp("/tmp/Q.apps/Contents/MacOS/guide"), std::nullopt);
  EXPECT_EQ(enclosingApp("/tmp/.app/Contents/MacOS/guide"), std::nullopt);
  EXPECT_EQ(enclosingApp("/Contents/MacOS/guide"), std::nullopt);
  EXPECT_EQ(enclosingApp("/MacOS/guide"), std::nullopt);
  EXPECT_EQ(enclosingApp("guide"), std::nullopt);
}

TEST(CheckStart, RefusesInOrderBeforeReadingTheBundle) {
  int reads = 0;
  auto identifier = [&](const std::string&) -> std::optional<std::string> {
    ++reads;
    return std::string(kDesktopAppBundleId);
  };
  auto same = [](const std::string& path) -> std::optional<std::string> { return path; };
  const std::string exe = "/A/Q.app/Contents/MacOS/guide";
  EXPECT_FALSE(checkStart({}, exe, same, identifier));
  EXPECT_FALSE(checkStart({"screen", "screen"}, exe, same, identifier));
  EXPECT_FALSE(checkStart({"Screen"}, exe, same, identifier));
  EXPECT_FALSE(checkStart({"screen"}, std::nullopt, same, identifier));
  EXPECT_FALSE(checkStart({"screen"}, exe, [](const std::string&) { return std::optional<std::string>(); }, identifier));
  EXPECT_FALSE(checkStart({"screen"}, "/A/Q/Contents/MacOS/guide", same, identifier));
  EXPECT_EQ(reads, 0);
  auto start = checkStart({"system-audio"}, exe, same, identifier);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->pane, PrivacyPane::screenRecording);
  EXPECT_EQ(start->appURL, "/A/Q.app");
  EXPECT_FALSE(checkStart({"screen"}, exe, same, [](const std::string&) { return std::optional<std::string>("dev.quorvandel.desktop.beta"); }));
  EXPECT_FALSE(checkStart({"screen"}, exe, same, [](const std::string&) { return std::optional<std::string>(); }));
}

// The guide on a manual clock: the panel from the simulated desktop, the parent from a
// scene whose parent pid a test changes.
struct Running {
  platform::ManualClock clock;
  platform::sim::Scene scene = platform::sim::Scene::standard();
  std::unique_ptr<platform::sim::Desktop> desktop;
  std::unique_ptr<platform::RunLoop> main;
  std::unique_ptr<platform::sim::Guidance> guidance;
  std::unique_ptr<Guide> guide;
  bool terminated = false;
  std::vector<std::string> events;

  explicit Running(std::vector<std::optional<double>> windows, pid_t parent = 40001) {
    scene.parentPid = parent;
    desktop = std::make_unique<platform::sim::Desktop>(scene, clock);
    main = std::make_unique<platform::RunLoop>(clock);
    guidance = std::make_unique<platform::sim::Guidance>(*desktop, *main, platform::sim::GuidanceScript{windows});
    guide = std::make_unique<Guide>(*guidance, *desktop, *main, [this] {
      terminated = true;
      events.push_back("terminate at " + std::to_string(clock.uptime() - 1000));
      main->stop();
    });
    guide->start({PrivacyPane::accessibility, "/A/Q.app"}, [this] {
      events.push_back("ready, " + std::to_string(desktop->openedURLs().size()) + " opened");
    });
  }
};

TEST(Guide, ReadyBeforeThePaneThenTheRulesInForce) {
  Running r({std::nullopt});
  EXPECT_EQ(r.events, std::vector<std::string>{"ready, 0 opened"});
  EXPECT_EQ(r.desktop->openedURLs(),
            std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"});
  EXPECT_EQ(r.guidance->policy(), platform::ActivationPolicy::accessory);
  auto records = r.guidance->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].configuration.requiredApps, std::vector<std::string>{"/A/Q.app"});
  EXPECT_FALSE(records[0].configuration.promptForAccessibilityTrust);
  EXPECT_EQ(records[0].configuration.locale, std::nullopt);
  EXPECT_EQ(records[0].suggestedApps, std::vector<std::string>{"/A/Q.app"});
  EXPECT_FALSE(records[0].source);
  r.main->runFor(30);
  EXPECT_FALSE(r.terminated);
}

TEST(Guide, EndsWhenTheLastVisibleWindowHasClosed) {
  Running r({1.0, 3.0});
  r.main->runFor(2.0);
  EXPECT_FALSE(r.terminated);  // one window is still visible
  r.main->runFor(10.0);
  EXPECT_EQ(r.events.back(), "terminate at 3.000000");
  r.guide->stop();
  EXPECT_EQ(r.main->timerCount(), 0u);
}

TEST(Guide, EndsAtTheFirstTickWhenTheParentWasAlreadyGone) {
  Running r({std::nullopt}, 1);
  r.main->runFor(5.0);
  EXPECT_EQ(r.events.back(), "terminate at 1.000000");
}

}  // namespace
}  // namespace guide
