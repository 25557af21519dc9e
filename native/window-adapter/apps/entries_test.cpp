/*
 * Tests the lifetime generator with scripted random bytes, a window entry's keys and revisions,
 * and the identification of apps on a simulated desktop. The first two need no platform, while the
 * last builds a scene, turns it into a platform and asks identify about one pid after another.
 */
#include "native/window-adapter/apps/entries.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

#include "native/platform/sim/desktop.h"

namespace adapter {
namespace {

// The counter goes up before the body runs, so a body can tell its first fill from later ones by
// reading `calls`.
struct Scripted : platform::Random {
  std::function<bool(std::span<std::uint8_t>)> body;
  int calls = 0;
  bool fill(std::span<std::uint8_t> bytes) override {
    ++calls;
    return body(bytes);
  }
};

TEST(RandomLifetime, Table) {
  Scripted high;
  high.body = [](std::span<std::uint8_t> b) {
    // Yields only 248 to 255, the bytes the generator skips, so it uses up its 64 rounds and
    // returns nothing.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(248 + i % 8);
    return true;
  };
  EXPECT_EQ(randomLifetime(high), std::nullopt);
  EXPECT_EQ(high.calls, 64);

  Scripted failing;
  failing.body = [](std::span<std::uint8_t>) { return false; };
  EXPECT_EQ(randomLifetime(failing), std::nullopt);
  // A failed fill ends the draw at once, with no retry.
  EXPECT_EQ(failing.calls, 1);

  Scripted counting;
  counting.body = [](std::span<std::uint8_t> b) {
    // The first 22 bytes are 0 to 21, which index the alphabet directly: 0 to 9 give the digits,
    // 10 gives A and 21 gives L.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
    return true;
  };
  EXPECT_EQ(randomLifetime(counting), "0123456789ABCDEFGHIJKL");
  EXPECT_EQ(counting.calls, 1);

  Scripted edges;  // 247 is "z", 62 is "0"; the rest skipped until the second fill
  edges.body = [&edges](std::span<std::uint8_t> b) {
    std::fill(b.begin(), b.end(), std::uint8_t{255});
    b[0] = 247;
    b[1] = 62;
    // The first fill supplies two characters, since 247 % 62 is 61 and 62 % 62 is 0. The remaining
    // twenty come from this second one, so two calls are expected.
    if (edges.calls > 1)
      for (auto& x : b) x = 62;
    return true;
  };
  EXPECT_EQ(randomLifetime(edges), "z0" + std::string(20, '0'));
  EXPECT_EQ(edges.calls, 2);
}

TEST(WindowEntryTest, KeysHistoryAndRegions) {
  WindowEntry entry("0123456789ABCDEFGHIJKL", Element{{5}}, 42, nullptr);
  EXPECT_EQ(entry.key, "w0123456789ABCDEFGHIJKL");
  EXPECT_EQ(entry.firstHistory, entry.key + ".1");
  EXPECT_EQ(entry.history(), entry.firstHistory);
  entry.serial = 2;
  EXPECT_EQ(entry.history(), entry.key + ".2");

  auto a = entry.registry.key(Element{{10}}, {}, false, false, 0)->key;
  auto b = entry.registry.key(Element{{11}}, {}, false, false, 0)->key;
  KeptRegion ra{Rect{1, 1, 0, 0}, {}, "d1", {}, {}};
  KeptRegion rb{Rect{2, 2, 0, 0}, {}, "d2", {}, {}};
  // The window starts with no kept regions, so there is no old key that could count as changed.
  entry.keepRegions({{a, ra}, {b, rb}});
  EXPECT_EQ(entry.revision, 0u);  // only new keys
  entry.keepRegions({{a, ra}, {b, rb}});
  EXPECT_EQ(entry.revision, 0u);
  // Leaving out b counts as a change: the revision goes to 1 and b is re-anchored there, while the
  // unchanged a keeps its 0.
  entry.keepRegions({{a, ra}});
  EXPECT_EQ(entry.revision, 1u);
  EXPECT_EQ(entry.registry.entry(b)->reanchoredAt, 1u);
  EXPECT_EQ(entry.registry.entry(a)->reanchoredAt, 0u);

  entry.renewRegistry();
  EXPECT_EQ(entry.registry.keyOf(Element{{10}}), std::nullopt);
  // The old registry handed out two keys, so the count goes on at 3. A key from before the renewal
  // is therefore not given to another element.
  EXPECT_EQ(entry.registry.key(Element{{12}}, {}, false, false, 0)->key, "ax-3");
}

// Each app in the scene stands for one rule, told apart by its pid, and the ids and bundle paths
// are chosen so that the expected reason is the one that applies.
TEST(Identify, IdentityRules) {
  namespace sim = platform::sim;
  platform::ManualClock clock;
  auto scene = sim::Scene::standard();
  auto add = [&scene](pid_t pid, std::optional<std::string> id, std::string name, std::optional<std::string> bundle,
                      std::optional<std::string> executable = std::nullopt) {
    sim::AppSpec setup;
    setup.pid = pid;
    setup.bundleId = std::move(id);
    setup.name = name;
    setup.bundlePath = std::move(bundle);
    setup.executablePath = std::move(executable);
    setup.element = sim::node("AXApplication");
    scene.apps.push_back(setup);
  };
  add(50001, "com.example.notes", "Notes", "/Applications/Notes.app");
  add(50002, "DEV.Quorvandel.Desktop", "Quorvandel", "/Applications/Quorvandel.app");
  // The mixed case shows that the bundle identifier is matched without regard to letter case.
  add(50003, "com.apple.SecurityAgent", "Security", "/System/SecurityAgent.app");
  add(50004, "com.apple.Safari", "Safari", "/Applications/Safari.app");
  add(50005, "org.example.web", "Web", "/Applications/Sim Browser.app");
  add(50006, std::nullopt, "tool", std::nullopt, "/usr/local/bin/tool");
  // Has an executable but no bundle identifier, so its path becomes the id; the next app has
  // neither and gets no entry.
  add(50007, std::nullopt, "nothing", std::nullopt);
  add(50008, "com.example.ide", "IDE", "/Applications/IDE.app", "/Applications/IDE.app/Contents/MacOS/ide");
  add(50009, "com.example.mine", "Mine", "/Applications/Own.app");
  // This folder inside the bundle is what marks the IDE as a Java app.
  scene.files.insert("/Applications/IDE.app/Contents/Java");
  sim::Desktop desktop(scene, clock);
  auto platform = desktop.platform();
  std::unordered_set<std::string> registered = {"/Applications/Sim Browser.app"};
  std::optional<std::string> own = "/Applications/Own.app";

  auto id = [&](pid_t pid) { return identify(platform, pid, own, registered); };
  EXPECT_EQ(id(50001)->identity.withheldBy, std::nullopt);
  EXPECT_FALSE(id(50001)->identity.browser);
  EXPECT_EQ(id(50002)->identity.withheldBy, Withholding::ownApp);
  EXPECT_EQ(id(50009)->identity.withheldBy, Withholding::ownApp);  // the adapter's own bundle
  EXPECT_EQ(id(50003)->identity.withheldBy, Withholding::systemApp);
  EXPECT_EQ(id(50004)->identity.withheldBy, Withholding::privateBrowser);
  EXPECT_TRUE(id(50005)->identity.browser);
  EXPECT_EQ(id(50006)->identity.id, "/usr/local/bin/tool");
  EXPECT_EQ(id(50007), nullptr);
  EXPECT_TRUE(id(50008)->identity.java);
  EXPECT_EQ(id(59999), nullptr);
  // Without registered handlers only the built-in lists decide.
  EXPECT_EQ(identify(platform, 50001, own, std::nullopt), nullptr);
  EXPECT_TRUE(identify(platform, 50004, own, std::nullopt));
  // The same pid was identified before, so the empty result now comes from the termination alone.
  desktop.terminate(50001);
  EXPECT_EQ(id(50001), nullptr);
}

}  // namespace
}  // namespace adapter
