// "Recognize" through the engine, on a manual clock with the scripted recogniser.
#include "native/window-adapter/engine/adapter.h"

#include <gtest/gtest.h>

#include "codec/base64.h"
#include "native/platform/sim/desktop.h"
#include "native/platform/text_drawing.h"

namespace adapter {
namespace {

namespace sim = platform::sim;

const std::string kExclude =
    R"({"_tag":"Exclude","exclusions":{"apps":[],"domains":[],"hosts":[],"notFromOutside":[],"origins":[]},"id":1})";

// The picture travels as base64 of a PNG inside the JSON. The encoder's result is dereferenced
// unchecked, so the picture must be one that can be encoded.
std::string recognizeBody(std::uint64_t id, const platform::Image& picture) {
  return R"({"_tag":"Recognize","id":)" + std::to_string(id) + R"(,"png":")" +
         codec::base64::encode(*platform::encodePng(picture)) + "\"}";
}

// Members are destroyed in reverse order, so the adapter goes before the loop, the desktop and the
// clock it uses.
struct EngineRecognition : ::testing::Test {
  // Starts at 500, which makes the times further down absolute: the 15 s cap falls at 515.
  platform::ManualClock clock{500};
  sim::Desktop desktop{sim::Scene::standard(), clock};
  AX::Installed installed{desktop, clock, desktop};
  platform::RunLoop loop{clock};
  std::vector<std::string> sent;
  Adapter adapter{desktop.platform(), loop, [this](const Message& m) {
    sent.push_back(*m.json());
    return true;
  }};
};

TEST_F(EngineRecognition, AnsweredOnlyUnderARuleButBeforeTheDeadlineAndTrustTests) {
  sim::RecognitionScript script;
  // The box is in fractions, with y counted from the bottom. On a 200 by 100 picture x is 50,
  // width 100 and height 25; y from the top is (1 - 0.5 - 0.25) * 100 = 25.
  script.results = std::vector<platform::RecognizedText>{{"Total: 42", {{0.25, 0.5}, {0.5, 0.25}}}};
  desktop.setRecognition(script);
  adapter.warmUpRecognition();
  loop.runPending();
  const auto picture = platform::filledImage(200, 100);

  adapter.handle(recognizeBody(7, picture), clock.uptime());
  EXPECT_EQ(sent, std::vector<std::string>{R"({"_tag":"Error","error":"unavailable","id":7})"});

  adapter.handle(kExclude, clock.uptime());
  sent.clear();
  // Untrusted, and arrived 1.5 s ago: the other requests' checks do not apply.
  desktop.setTrusted(false);
  adapter.handle(recognizeBody(8, picture), clock.uptime() - 1.5);
  loop.runFor(5);
  EXPECT_EQ(sent, std::vector<std::string>{R"({"_tag":"Recognized","id":8,"lines":[{"bounds":{"height":25,"width":100,"x":50,"y":25},"text":"Total: 42"}]})"});
}

TEST_F(EngineRecognition, ARequestDuringTheWarmUpIsAnsweredWhenItEnds) {
  sim::RecognitionScript slow;
  slow.neverCompletes = true;
  desktop.setRecognition(slow);
  adapter.warmUpRecognition();  // never ends: ready at the 15 s cap
  adapter.handle(kExclude, clock.uptime());
  sent.clear();
  // Swapped after the warm-up began, so only the request itself gets the quick, empty script.
  desktop.setRecognition(sim::RecognitionScript{});
  clock.advance(14);
  adapter.handle(recognizeBody(9, platform::filledImage(10, 10)), clock.uptime());
  loop.runUntil(514.9);
  EXPECT_TRUE(sent.empty());
  loop.runUntil(515);
  EXPECT_EQ(sent, std::vector<std::string>{R"({"_tag":"Recognized","id":9,"lines":[]})"});
}

}  // namespace
}  // namespace adapter
