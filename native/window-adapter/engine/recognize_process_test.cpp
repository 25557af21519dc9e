// "Recognize" through the built adapter: Tesseract on a picture of the bundled scene's
// window, and the scripted recogniser against the time limit from the environment.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>

#include <nlohmann/json.hpp>

#include "codec/base64.h"
#include "native/platform/sim/desktop.h"
#include "native/platform/text_drawing.h"
#include "native/window-adapter/engine/test_child.h"

namespace adapter {
namespace {

using nlohmann::json;
using testing::Child;

const std::string kScene = QV_SOURCE_DIR "/native/window-adapter/demo/scene.json";
std::string recognize(std::uint64_t id, const std::string& png) {
  return R"({"_tag":"Recognize","id":)" + std::to_string(id) + R"(,"png":")" + codec::base64::encode(png) + "\"}";
}

// A child past its Session notice and its first exclusions.
void open(Child& child) {
  ASSERT_TRUE(child.readFrame());
  child.send(testing::kOpenRule);
  ASSERT_EQ(child.answer(), json::parse(R"({"_tag":"Excluded","id":1})"));
}

TEST(RecognizeProcess, TesseractReadsTheLinesOfAWindowOfTheBundledScene) {
  // The Notes window (80, 60, 800 × 600 points) as the simulated desktop draws it at two
  // pixels a point; its three lines of text, 500 × 24 points each at x 100.
  std::ifstream file(kScene);
  std::stringstream text;
  text << file.rdbuf();
  auto scene = platform::sim::parseScene(text.str());
  ASSERT_TRUE(std::holds_alternative<platform::sim::Scene>(scene));
  platform::sim::Desktop desktop(std::get<platform::sim::Scene>(scene));
  std::promise<std::optional<platform::Image>> shot;
  desktop.captureImage(platform::ShareableWindow{11, 50001, {{80, 60}, {800, 600}}, true},
                       platform::CaptureConfiguration{1600, 1200}, [&](auto image) { shot.set_value(image); });
  auto picture = shot.get_future().get();
  ASSERT_TRUE(picture);

  // A generous limit: this is about what Tesseract reads, on a machine that may be busy.
  Child child({{"QUORVANDEL_SIM_SCENE", kScene}, {"QUORVANDEL_WINDOW_RECOGNIZE_WITHIN", "60"}});
  open(child);
  child.send(recognize(2, *platform::encodePng(*picture)));
  json answer = child.answer(10);
  ASSERT_EQ(answer["_tag"], "Recognized") << answer.dump();
  const std::vector<std::string> shown = {"Oat milk and two loaves of bread", "Call the plumber before Friday",
                                          "Pay the electricity bill"};
  ASSERT_EQ(answer["lines"].size(), shown.size()) << answer.dump();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const json& line = answer["lines"][i];
    EXPECT_EQ(line["text"], shown[i]);
    // On the element's frame in the picture's pixels: x 40 .. 1040, y 100 + 80 i .. 148 + 80 i.
    int x = line["bounds"]["x"], y = line["bounds"]["y"], w = line["bounds"]["width"], h = line["bounds"]["height"];
    EXPECT_GE(x, 40) << i;
    EXPECT_LE(x + w, 1040) << i;
    EXPECT_GE(y, 100 + 80 * int(i)) << i;
    EXPECT_LE(y + h, 148 + 80 * int(i)) << i;
    EXPECT_GT(h, 14) << i;
  }
  EXPECT_TRUE(child.quiet(0.2));
}

TEST(RecognizeProcess, TheLimitComesFromTheEnvironmentAndNothingFollowsAnAnswerAtIt) {
  // A recogniser that answers after 2 s, beyond the default limit of 1.8 s however late
  // the request comes; with the warm-up at start before it, at most 4 s: within 8 s.
  testing::TempDir dir;
  const std::string scene = dir.path() + "/scene.json";
  std::ofstream(scene) << R"({"recognition": {"results": [{"text": "Late", "box": [0, 0, 1, 1]}], "delay": 2}})";
  Child longer({{"QUORVANDEL_SIM_SCENE", scene}, {"QUORVANDEL_WINDOW_RECOGNIZE_WITHIN", "8"}});
  Child standard({{"QUORVANDEL_SIM_SCENE", scene}, {"QUORVANDEL_WINDOW_RECOGNIZE_WITHIN", std::nullopt}});
  open(longer);
  open(standard);
  const std::string png = *platform::encodePng(platform::filledImage(20, 10));
  longer.send(recognize(2, png));
  standard.send(recognize(2, png));
  EXPECT_EQ(standard.answer(), json::parse(R"({"_tag":"Error","error":"unavailable","id":2})"));
  EXPECT_EQ(longer.answer(10), json::parse(R"({"_tag":"Recognized","id":2,"lines":[{"bounds":{"height":10,"width":20,"x":0,"y":0},"text":"Late"}]})"));
  EXPECT_TRUE(standard.quiet(1.0));  // nothing follows its answer
}

}  // namespace
}  // namespace adapter
