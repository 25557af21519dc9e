// Recognition in-process: the limit's rules, lines from boxes, and the service on a
// manual clock with a recogniser the test completes by hand or the scripted one.
#include "native/window-adapter/recognize/recognition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <limits>

#include "codec/base64.h"
#include "native/platform/sim/desktop.h"
#include "native/platform/tesseract/tesseract_recognizer.h"
#include "native/platform/text_drawing.h"

namespace adapter {
namespace {

using platform::RecognizedText;
using platform::RectF;
using Texts = std::optional<std::vector<RecognizedText>>;

TEST(RecognizeWithin, FollowsTheEnvironmentsRules) {
  const std::vector<std::pair<const char*, double>> cases = {
      {nullptr, 1.8}, {"", 1.8},    {" 3", 1.8},    {"\t3", 1.8},    {"\n3", 1.8},       {"3 ", 1.8},
      {"3x", 1.8},    {"abc", 1.8}, {"inf", 1.8},   {"-inf", 1.8},   {"nan", 1.8},       {"1e999", 1.8},
      {"0.5", 1.8},   {"-5", 1.8},  {"1.8", 1.8},   {"2.5", 2.5},    {"10", 10},         {"1e1", 10},
      {"3600", 3600}, {"3600.5", 3600}, {"99999", 3600}, {"2,5", 1.8},
  };
  for (auto [value, seconds] : cases) EXPECT_EQ(recognizeWithinFrom(value), seconds) << (value ? value : "(absent)");
}

TEST(TextLines, BoxesBecomeWholePixelRectanglesInsideThePicture) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  auto text = [](std::string t, RectF box) { return RecognizedText{std::move(t), box}; };
  // A 200 × 100 picture; boxes are normalised with their origin at the bottom left.
  std::vector<RecognizedText> texts = {
      text("exact", {{0.25, 0.5}, {0.5, 0.25}}),
      text("outwards", {{1.0 / 128, 0.49609375}, {0.25, 0.25}}),   // 1.5625 .. 51.5625, 25.39 .. 50.39
      text("clipped", {{-0.125, 0.875}, {0.25, 0.25}}),            // -25 .. 25, -12.5 .. 12.5
      text("flipped", {{0.5, 0.5}, {-0.25, 0.25}}),                // a negative width counts leftwards
      text("sliver", {{0.25, 0.5}, {0.001, 0.25}}),                // 0.2 pixels wide grows to 1
      text("outside", {{1.5, 0.5}, {0.25, 0.25}}),
      text("on the edge", {{1.0, 0.5}, {0.25, 0.25}}),
      text("no width", {{0.25, 0.5}, {0, 0.25}}),
      text("nan", {{nan, 0.5}, {0.25, 0.25}}),
      text("inf", {{0.25, 0.5}, {inf, 0.25}}),
      text("", {{0.25, 0.5}, {0.5, 0.25}}),
      text("  \t\n", {{0.25, 0.5}, {0.5, 0.25}}),
      text("\u00a0\u3000", {{0.25, 0.5}, {0.5, 0.25}}),
      text(" padded\n", {{0.0, 0.0}, {1.0, 1.0}}),
  };
  std::vector<RecognizedLine> expected = {
      {{25, 100, 50, 25}, "exact"},   {{26, 51, 1, 25}, "outwards"}, {{13, 25, 0, 0}, "clipped"},
      {{25, 50, 50, 25}, "flipped"},  {{25, 1, 50, 25}, "sliver"},   {{100, 200, 0, 0}, " padded\n"},
  };
  EXPECT_EQ(textLines(texts, 200, 100), expected);
}

TEST(TextLines, TesseractsPixelBoxesComeBackOnTheirOwnEdges) {
  // Made normalised and then whole again, every box of a few pictures lands on its own
  // pixels (the way back rounds outwards, so rounding error would make it larger).
  for (std::uint32_t side : {37u, 49u, 97u, 1800u, 2880u}) {
    std::size_t wrong = 0;
    for (int a = 0; a < int(side); ++a) {
      for (int b = a + 1; b <= std::min(int(side), a + 40); ++b) {
        auto lines = textLines({{"t", *platform::normalisedBox(a, a, b, b, side, side)}}, side, side);
        const Rect exact{std::uint32_t(b - a), std::uint32_t(b - a), a, a};
        if (lines.size() != 1 || lines[0].bounds != exact) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u) << side;
  }
  // A box without a pixel is no line.
  EXPECT_FALSE(platform::normalisedBox(5, 5, 5, 9, 10, 10));
  EXPECT_FALSE(platform::normalisedBox(5, 9, 8, 9, 10, 10));
}

TEST(RecognitionReadiness, RunsWaitingJobsOnceInOrder) {
  RecognitionReadiness readiness;
  std::vector<int> ran;
  readiness.whenReady([&] { ran.push_back(1); });
  readiness.whenReady([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());
  readiness.warmedUp();
  readiness.warmedUp();
  readiness.whenReady([&] { ran.push_back(3); });
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(RecognitionTime, AnswersOnlyBeforeArrivalPlusTheLimit) {
  RecognitionTime time(100, 1.8, 100.5);
  EXPECT_DOUBLE_EQ(time.deadline, 101.8);
  EXPECT_NEAR(*time.left(101), 0.8, 1e-9);
  EXPECT_FALSE(time.left(101.8));
  std::vector<RecognizedLine> none;
  EXPECT_EQ(time.answer(4, none, 101.7), Message::recognized(4, {}));
  EXPECT_EQ(time.answer(4, none, 101.8), Message::error(4, AdapterError::of(AdapterError::Kind::unavailable)));
  EXPECT_EQ(time.answer(4, std::nullopt, 100.6), Message::error(4, AdapterError::of(AdapterError::Kind::unavailable)));
  // Made with no time left: due at once.
  EXPECT_EQ(RecognitionTime(100, 1.8, 105).deadline, 105);
}

// A recogniser that the test answers by hand.
struct HandRecognizer : platform::Recognizer {
  struct Call {
    platform::Image image;
    std::function<void(Texts)> done;
    bool cancelled = false;
  };
  struct Task : platform::RecognitionTask {
    std::shared_ptr<Call> call;
    void cancel() override { call->cancelled = true; }
  };
  std::vector<std::shared_ptr<Call>> calls;

  std::shared_ptr<platform::RecognitionTask> recognize(const platform::Image& image,
                                                       std::function<void(Texts)> done) override {
    calls.push_back(std::make_shared<Call>(Call{image, std::move(done)}));
    auto task = std::make_shared<Task>();
    task->call = calls.back();
    return task;
  }
};

const Message kUnavailable7 = Message::error(7, AdapterError::of(AdapterError::Kind::unavailable));

std::string pngOf(const platform::Image& image) { return codec::base64::encode(*platform::encodePng(image)); }

struct Service : ::testing::Test {
  platform::ManualClock clock{1000};
  platform::RunLoop loop{clock};
  HandRecognizer hand;
  std::vector<Message> sent;
  std::shared_ptr<Recognition> recognition =
      Recognition::make(loop, hand, [this](const Message& m) { sent.push_back(m); }, 1.8);
  const std::string picture = pngOf(platform::filledImage(200, 100));
};

TEST_F(Service, AnswersTheRecognisersLinesOnceAndNothingAtTheLimit) {
  recognition->readiness.warmedUp();
  recognition->recognizeInTime(7, picture, 1000);
  ASSERT_EQ(hand.calls.size(), 1u);
  EXPECT_EQ(hand.calls[0]->image.width, 200u);
  clock.advance(0.5);
  hand.calls[0]->done(std::vector<RecognizedText>{{"Hello", {{0.25, 0.5}, {0.5, 0.25}}}, {" ", {{0, 0}, {1, 1}}}});
  EXPECT_TRUE(sent.empty());  // answered on the main loop, not on the recogniser's thread
  loop.runPending();
  EXPECT_EQ(sent.size(), 1u);
  // What was armed at the limit stops with the answer: no timer left, no cancel later.
  EXPECT_EQ(loop.timerCount(), 0u);
  loop.runFor(10);
  EXPECT_EQ(sent, (std::vector<Message>{Message::recognized(7, {{{25, 100, 50, 25}, "Hello"}})}));
  EXPECT_FALSE(hand.calls[0]->cancelled);
}

TEST_F(Service, ARecogniserSlowerThanTheLimitIsCancelledAndAnsweredUnavailableAtIt) {
  recognition->readiness.warmedUp();
  clock.advance(0.3);
  recognition->recognizeInTime(7, picture, 1000);  // waited 0.3 s in the queue
  loop.runUntil(1001.79);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(hand.calls[0]->cancelled);
  loop.runUntil(1001.8);
  EXPECT_EQ(sent, std::vector<Message>{kUnavailable7});
  EXPECT_EQ(clock.uptime(), 1001.8);
  EXPECT_TRUE(hand.calls[0]->cancelled);
  // Its late result is dropped.
  hand.calls[0]->done(std::vector<RecognizedText>{{"late", {{0, 0}, {1, 1}}}});
  loop.runFor(10);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Service, FailuresAndBadPicturesAreUnavailableAtOnce) {
  recognition->readiness.warmedUp();
  // What comes after "iVBORw0KGgo" is the start of a PNG signature in Base64.
  const std::vector<std::string> bad = {
      "iVBORw0K\nGgo=",                              // a line break
      "iVBORw0K*Ggo=",                               // outside the alphabet
      "iVBORw0KGgo",                                 // missing padding
      "iVBORw0KGg==",                                // padding over set bits
      codec::base64::encode("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9"),
      codec::base64::encode(platform::encodePng(platform::filledImage(4, 4))->substr(0, 30)),  // cut short
      "",
  };
  for (std::size_t i = 0; i < bad.size(); ++i) {
    sent.clear();
    recognition->recognizeInTime(7, bad[i], 1000);
    loop.runPending();
    EXPECT_EQ(sent, std::vector<Message>{kUnavailable7}) << i;
  }
  EXPECT_TRUE(hand.calls.empty());
  // The recogniser fails.
  sent.clear();
  recognition->recognizeInTime(7, picture, 1000);
  hand.calls[0]->done(std::nullopt);
  loop.runPending();
  EXPECT_EQ(sent, std::vector<Message>{kUnavailable7});
  // A request that waited out its whole limit in the queue.
  sent.clear();
  clock.advance(5);
  recognition->recognizeInTime(7, picture, 1003.2);
  EXPECT_EQ(sent, std::vector<Message>{kUnavailable7});
  EXPECT_EQ(hand.calls.size(), 1u);
}

TEST_F(Service, ARequestDuringTheWarmUpWaitsForItWithinItsOwnLimit) {
  recognition->warmUp();
  ASSERT_EQ(hand.calls.size(), 1u);
  EXPECT_EQ(hand.calls[0]->image, *warmUpImage());
  // Two seconds after start: waits, then is recognised once the warm-up ends.
  clock.advance(2);
  recognition->recognizeInTime(7, picture, 1002);
  recognition->recognizeInTime(8, picture, 1002);
  loop.runUntil(1003);
  EXPECT_EQ(hand.calls.size(), 1u);
  hand.calls[0]->done(std::vector<RecognizedText>{});
  loop.runPending();
  ASSERT_EQ(hand.calls.size(), 3u);
  hand.calls[1]->done(std::vector<RecognizedText>{});
  loop.runPending();
  EXPECT_EQ(sent, (std::vector<Message>{Message::recognized(7, {})}));
  // The second never finishes: unavailable at its own limit.
  loop.runUntil(1004);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], Message::error(8, AdapterError::of(AdapterError::Kind::unavailable)));
  EXPECT_EQ(clock.uptime(), 1004);  // ran to 1004, the limit was 1003.8
}

TEST_F(Service, AWarmUpThatOutlastsTheLimitAnswersUnavailableAtItAndIsCappedAt15Seconds) {
  recognition->warmUp();
  recognition->recognizeInTime(7, picture, 1000);
  loop.runUntil(1001.8);
  EXPECT_EQ(sent, std::vector<Message>{kUnavailable7});
  // The warm-up never ends: recognition is ready 15 s after it began.
  sent.clear();
  clock.setUptime(1014.5);
  recognition->recognizeInTime(9, picture, 1014.5);
  loop.runUntil(1014.99);
  EXPECT_EQ(hand.calls.size(), 1u);
  loop.runUntil(1015);
  ASSERT_EQ(hand.calls.size(), 2u);
  EXPECT_TRUE(recognition->readiness.ready());
  hand.calls[1]->done(std::vector<RecognizedText>{});
  loop.runFor(5);
  EXPECT_EQ(sent, (std::vector<Message>{Message::recognized(9, {})}));
  // The warm-up's own end, later, changes nothing.
  hand.calls[0]->done(std::vector<RecognizedText>{});
  loop.runFor(5);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Service, NothingIsSentOnceTheServiceIsGone) {
  recognition->readiness.warmedUp();
  recognition->recognizeInTime(7, picture, 1000);
  recognition->recognizeInTime(8, picture, 1000);
  hand.calls[0]->done(std::vector<RecognizedText>{});
  recognition.reset();
  hand.calls[1]->done(std::vector<RecognizedText>{});
  loop.runFor(10);
  EXPECT_TRUE(sent.empty());
}

TEST(ScriptedRecognition, AnEmptyResultIsAnEmptyListOnTheWire) {
  platform::ManualClock clock{1000};
  platform::sim::Desktop desktop(platform::sim::Scene::standard(), clock);
  platform::RunLoop loop{clock};
  std::vector<Message> sent;
  auto recognition = Recognition::make(loop, desktop, [&](const Message& m) { sent.push_back(m); }, 1.8);
  recognition->warmUp();
  loop.runPending();
  ASSERT_TRUE(recognition->readiness.ready());
  recognition->recognizeInTime(7, pngOf(platform::filledImage(10, 10)), 1000);
  platform::sim::RecognitionScript script;
  script.results = std::vector<RecognizedText>{{"Total 42", {{0.5, 0.5}, {0.5, 0.5}}}};
  desktop.setRecognition(script);
  recognition->recognizeInTime(8, pngOf(platform::filledImage(10, 10)), 1000);
  script.neverCompletes = true;
  desktop.setRecognition(script);
  recognition->recognizeInTime(9, pngOf(platform::filledImage(10, 10)), 1000);
  loop.runFor(5);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(*sent[0].json(), R"({"_tag":"Recognized","id":7,"lines":[]})");
  EXPECT_EQ(*sent[1].json(),
            R"({"_tag":"Recognized","id":8,"lines":[{"bounds":{"height":5,"width":5,"x":5,"y":0},"text":"Total 42"}]})");
  EXPECT_EQ(*sent[2].json(), R"({"_tag":"Error","error":"unavailable","id":9})");
}

// The real recogniser, on the real clock.
TEST(RealRecognition, TheWarmUpImageReadsAsItsWord) {
  platform::TesseractRecognizer tesseract;
  std::promise<Texts> answer;
  tesseract.recognize(*warmUpImage(), [&](Texts texts) { answer.set_value(std::move(texts)); });
  auto texts = answer.get_future().get();
  ASSERT_TRUE(texts);
  auto lines = textLines(*texts, 360, 80);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Quorvandel");
  // The word's ink: from x 24, capitals 29 pixels above the baseline at 56, Q's tail below.
  EXPECT_NEAR(lines[0].bounds.x, 24, 3);
  EXPECT_NEAR(lines[0].bounds.y, 56 - 30, 3);
  EXPECT_NEAR(int(lines[0].bounds.y + lines[0].bounds.height), 56 + 9, 4);
  EXPECT_NEAR(lines[0].bounds.width, platform::measureText("Quorvandel", 40)->width, 8);
}

TEST(RealRecognition, APictureOfLinesComesBackAsRecognizedLinesOnThemClippedToIt) {
  platform::RunLoop loop;
  platform::TesseractRecognizer tesseract;
  std::vector<Message> sent;
  auto recognition = Recognition::make(loop, tesseract, [&](const Message& m) { sent.push_back(m), loop.stop(); }, 30);
  recognition->warmUp();
  // Two lines at 13 points on a picture of two pixels a point; the second runs off the
  // right edge.
  const std::vector<std::string> shown = {"Quarterly budget review", "Meeting notes for Thursday"};
  platform::Image picture = platform::filledImage(640, 120);
  platform::drawText(picture, shown[0], {10, 22}, 13, 2);
  platform::drawText(picture, shown[1], {130, 48}, 13, 2);
  recognition->recognizeInTime(7, pngOf(picture), loop.clock().uptime());
  loop.run();
  ASSERT_EQ(sent.size(), 1u);
  const auto* recognized = std::get_if<Message::Recognized>(&sent[0].payload);
  ASSERT_TRUE(recognized) << *sent[0].json();
  ASSERT_EQ(recognized->lines.size(), 2u) << *sent[0].json();
  EXPECT_EQ(recognized->lines[0].text, shown[0]);
  EXPECT_TRUE(shown[1].starts_with(recognized->lines[1].text.substr(0, 12))) << recognized->lines[1].text;
  for (int i = 0; i < 2; ++i) {
    const Rect& b = recognized->lines[i].bounds;
    int baseline = i == 0 ? 44 : 96;
    EXPECT_NEAR(b.x, i == 0 ? 20 : 260, 3) << i;
    EXPECT_NEAR(b.y, baseline - 19, 3) << i;
    EXPECT_LE(int(b.y + b.height), baseline + 8) << i;
    EXPECT_LE(b.x + b.width, 640u) << i;
  }
}

TEST(RealRecognition, TheRecogniserStopsAtTheLimitWhileTheMainThreadIsBusy) {
  // Tesseract takes well over half a second on this page; its limit is 0.2 s, and the
  // main thread is busy from the start until long after that.
  struct Watched : platform::Recognizer {
    platform::TesseractRecognizer tesseract;
    std::atomic<int> answered{0};
    std::atomic<bool> gotNothing{false};
    std::shared_ptr<platform::RecognitionTask> recognize(const platform::Image& image,
                                                         std::function<void(Texts)> done) override {
      return tesseract.recognize(image, [this, done](Texts texts) {
        gotNothing = !texts;
        ++answered;
        done(std::move(texts));
      });
    }
  } watched;
  platform::Image page = platform::filledImage(2880, 1800);
  for (int i = 0; i < 20; ++i) platform::drawText(page, "The committee approved the budget on Monday", {20, 30 + 40.0 * i}, 13, 2);
  const std::string png = pngOf(page);
  {
    std::promise<Texts> warm;
    watched.tesseract.recognize(*warmUpImage(), [&](Texts texts) { warm.set_value(texts); });
    warm.get_future().get();
  }
  platform::RunLoop loop;
  std::vector<Message> sent;
  auto recognition = Recognition::make(loop, watched, [&](const Message& m) { sent.push_back(m), loop.stop(); }, 0.2);
  recognition->readiness.warmedUp();
  bool answeredWhileBusy = false;
  recognition->recognizeInTime(7, png, loop.clock().uptime());
  loop.post([&] {
    for (int i = 0; i < 300 && watched.answered == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    answeredWhileBusy = watched.answered == 1;
  });
  loop.run();
  EXPECT_TRUE(answeredWhileBusy);
  EXPECT_TRUE(watched.gotNothing);  // stopped, not finished
  EXPECT_EQ(sent, std::vector<Message>{kUnavailable7});
}

}  // namespace
}  // namespace adapter
