/*
 * Feeds JSON scene descriptions to parseScene, which answers either a Scene or a string describing
 * the fault, and checks both outcomes. Scenes that parse are mostly handed to a Desktop and
 * checked through its queries, so a key that parses but does not reach the simulation fails here
 * too. Where a ManualClock is passed it is left alone, so those expectations have to hold without
 * time passing.
 */
#include "native/platform/sim/scene.h"

#include "native/platform/sim/desktop.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace platform::sim {
namespace {

TEST(Scene, JsonLoadsTheSameSceneAsTheBuilders) {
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
  // Stops the test on a parse fault, as std::get<Scene> below would throw. The message after << is
  // built only on failure, when the variant does hold the string.
  ASSERT_TRUE(std::holds_alternative<Scene>(parsed)) << std::get<std::string>(parsed);
  ManualClock clock;
  Desktop desktop(std::get<Scene>(parsed), clock);
  Element win = desktop.element("win");
  Element app = desktop.application(50001);
  // The `refs` entry names the window by its tag, and the window is a child of the same element,
  // so the name has to be resolved after the child exists.
  EXPECT_EQ(desktop.copyAttributeValue(app, "AXFocusedWindow").value, Value(win));
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXCloseButton").value, Value(desktop.element("close")));
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXIndex").value.kind(), Value::Kind::real);
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXMain").value, Value(true));
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXURL").value, Value(Url{"https://example.com/"}));
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXHelp").error, AXError::cannotComplete);
  EXPECT_TRUE(desktop.isAttributeSettable(win, "AXPosition").value);
  // Two names are asked for and batchLengthDelta is -1, so 2 - 1 = 1 value comes back.
  EXPECT_EQ(desktop.copyMultipleAttributeValues(win, {"AXTitle", "AXMain"}, false).value.asArray()->size(), 1u);
  EXPECT_EQ(desktop.frontmostApplication()->activationPolicy(), ActivationPolicy::accessory);
  EXPECT_EQ(desktop.frontmostApplication()->bundleIdentifier(), "com.example.notes");
  EXPECT_EQ(desktop.bundleInfo("/Applications/Notes.app")->find("JVMOptions")->find("a")->asInteger()[0], 1);
  EXPECT_TRUE(desktop.isSecureEventInputEnabled());
  EXPECT_TRUE(desktop.displayIsAsleep(3));
  // Handlers are looked up by scheme: http has one, while https has no entry and so gives an empty
  // optional.
  EXPECT_EQ(desktop.applicationsToOpen("http://x.invalid/"), std::vector<std::string>{"/Applications/Other.app"});
  EXPECT_FALSE(desktop.applicationsToOpen("https://x.invalid/"));
  EXPECT_EQ(desktop.copyWindowInfo(window_list::onScreenOnly, 0)->asArray()->size(), 1u);
  EXPECT_EQ(desktop.runningApplications().size(), 2u);  // the standard base keeps the Finder
}

TEST(Scene, TheSampleSceneFileLoads) {
  std::FILE* file = std::fopen(QV_SOURCE_DIR "/native/platform/sim/scenes/notes.json", "rb");
  ASSERT_NE(file, nullptr);
  std::string text;
  char chunk[4096];
  // Appends n bytes rather than the whole chunk, because the last read is usually short; a read of
  // 0 bytes ends the loop.
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  std::fclose(file);
  auto parsed = parseScene(text);
  ASSERT_TRUE(std::holds_alternative<Scene>(parsed)) << std::get<std::string>(parsed);
  Desktop desktop(std::get<Scene>(parsed));
  EXPECT_EQ(desktop.copyAttributeValue(desktop.application(50001), "AXMainWindow").value,
            Value(desktop.element("notes-window")));
  EXPECT_EQ(desktop.performAction(desktop.element("notes-save"), "AXPress"), AXError::success);
}

TEST(Scene, ARecognitionScriptPicksTheScriptedRecogniser) {
  auto scripted = parseScene(R"({"recognition": {"results": [{"text": "Total", "box": [0.1, 0.8, 0.3, 0.1]}]}})");
  ASSERT_TRUE(std::holds_alternative<Scene>(scripted)) << std::get<std::string>(scripted);
  ASSERT_TRUE(std::get<Scene>(scripted).recognition);
  ManualClock clock;
  Desktop desktop(std::get<Scene>(scripted), clock);
  std::optional<std::vector<RecognizedText>> texts;
  // No delay is scripted and the clock stands still, so the callback must have run by the time
  // `texts` is compared; otherwise the optional is still empty and the comparison fails.
  desktop.recognize(Image{}, [&](auto found) { texts = found; });
  // The four box numbers are taken as x, y, width and height: 0.1, 0.8 is the origin and 0.3, 0.1
  // the size.
  EXPECT_EQ(texts, (std::vector<RecognizedText>{{"Total", {{0.1, 0.8}, {0.3, 0.1}}}}));

  auto failing = parseScene(R"({"recognition": {"results": null, "delay": 0.25, "neverCompletes": false}})");
  ASSERT_TRUE(std::holds_alternative<Scene>(failing)) << std::get<std::string>(failing);
  // A null `results` is an empty optional inside a script that is present. That differs from the
  // last check below, where a missing recognition key leaves the script itself unset.
  EXPECT_EQ(std::get<Scene>(failing).recognition->results, std::nullopt);
  EXPECT_EQ(std::get<Scene>(failing).recognition->delay, 0.25);
  EXPECT_FALSE(std::get<Scene>(parseScene("{}")).recognition);
}

TEST(Scene, JsonFaultsAreNamed) {
  // `where` needs to occur somewhere in the message, not to equal it. Paths count from zero and
  // follow the nesting, so a bad key in the first child of the first app's element gives
  // apps[0].element.children[0].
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
      {R"({"recognition": {"results": [{"text": "a"}]}})", "recognition.results"},
      {R"({"recognition": {"results": [{"text": "a", "box": [0, 0, 1]}]}})", "recognition.results.box"},
      {R"({"recognition": {"slow": true}})", "recognition"},
  };
  for (auto& c : cases) {
    auto parsed = parseScene(c.json);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.json;
    EXPECT_NE(std::get<std::string>(parsed).find(c.where), std::string::npos) << std::get<std::string>(parsed);
  }
  // The empty base brings in no apps, unlike the standard one, which adds the Finder.
  auto empty = parseScene(R"({"base": "empty"})");
  ASSERT_TRUE(std::holds_alternative<Scene>(empty));
  EXPECT_TRUE(std::get<Scene>(empty).apps.empty());
}

}  // namespace
}  // namespace platform::sim
