#include "native/platform/tesseract/tesseract_recognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>

#include "native/platform/text_drawing.h"

namespace platform {
namespace {

using Texts = std::optional<std::vector<RecognizedText>>;

Texts recognizeNow(Recognizer& recognizer, const Image& image) {
  std::promise<Texts> answer;
  recognizer.recognize(image, [&](Texts texts) { answer.set_value(std::move(texts)); });
  return answer.get_future().get();
}

TEST(TesseractRecognizer, ReadsDrawnLinesWithNormalisedBoxesOnThem) {
  // Three lines at 14 points on a picture of two pixels a point, as a window shows them.
  const std::vector<std::string> shown = {"Open the quarterly report", "Invoice 2041 paid in full",
                                          "Settings and privacy"};
  Image image = filledImage(900, 240);
  for (std::size_t i = 0; i < shown.size(); ++i) ASSERT_TRUE(drawText(image, shown[i], {20, 30 + 35.0 * i}, 14, 2));
  TesseractRecognizer recognizer;
  auto texts = recognizeNow(recognizer, image);
  ASSERT_TRUE(texts);
  ASSERT_EQ(texts->size(), shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto& line = (*texts)[i];
    EXPECT_EQ(line.text, shown[i]);
    EXPECT_GT(line.confidence, 0.5f);
    // The baseline lies 60 + 70 i pixels from the top; capitals rise about 20 pixels.
    // In the normalised bottom-left form the box's top edge is 1 - (y + height); its
    // edges lie a hair inside Tesseract's whole pixels.
    double top = std::round((1 - line.box.origin.y - line.box.size.height) * 240);
    double bottom = std::round((1 - line.box.origin.y) * 240);
    double baseline = 60 + 70.0 * i;
    EXPECT_NEAR(top, baseline - 21, 3) << i;
    EXPECT_GE(bottom, baseline - 1) << i;
    EXPECT_LE(bottom, baseline + 8) << i;
    EXPECT_NEAR(std::round(line.box.origin.x * 900), 40, 3) << i;
    auto width = measureText(shown[i], 14, 2)->width * 2;
    EXPECT_NEAR(std::round(line.box.size.width * 900), width, 6) << i;
  }
  // The model stays loaded: a blank picture is an answer with no lines.
  EXPECT_EQ(recognizeNow(recognizer, filledImage(300, 100)), Texts(std::vector<RecognizedText>{}));
}

TEST(TesseractRecognizer, CancelledPicturesAndBadInputAnswerNothingOnce) {
  TesseractRecognizer recognizer;
  Image page = filledImage(1200, 800);
  for (int i = 0; i < 20; ++i) drawText(page, "Lorem ipsum dolor sit amet consectetur", {10, 18 + 19.0 * i}, 12, 2);
  // Pictures cancelled while they wait: the worker is held in the answer of the first.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<Texts> first;
  recognizer.recognize(page, [&, released](Texts texts) {
    first.set_value(std::move(texts));
    released.wait();
  });
  std::vector<std::promise<Texts>> answers(3);
  std::vector<std::shared_ptr<RecognitionTask>> tasks;
  for (auto& answer : answers) {
    tasks.push_back(recognizer.recognize(page, [&answer](Texts texts) { answer.set_value(std::move(texts)); }));
  }
  EXPECT_TRUE(first.get_future().get());
  for (auto& task : tasks) task->cancel();
  release.set_value();
  for (auto& answer : answers) EXPECT_EQ(answer.get_future().get(), std::nullopt);
  // A picture without pixels, or whose pixels do not match its size.
  EXPECT_EQ(recognizeNow(recognizer, Image{}), std::nullopt);
  EXPECT_EQ(recognizeNow(recognizer, Image{4, 4, std::vector<std::uint8_t>(10)}), std::nullopt);
  // A language without a model fails, every time.
  TesseractRecognizer missing("qv-no-such-language");
  EXPECT_EQ(recognizeNow(missing, page), std::nullopt);
  EXPECT_EQ(recognizeNow(missing, page), std::nullopt);
}

TEST(TesseractRecognizer, DestroyingItAnswersEachPictureOnce) {
  Image page = filledImage(1200, 800);
  // Pages long enough that the first is still being read when the end comes.
  for (int i = 0; i < 20; ++i) drawText(page, "Still waiting for the worker to begin", {10, 18 + 19.0 * i}, 12, 2);
  std::vector<int> answered(4, 0);
  std::vector<Texts> answers(4);
  {
    TesseractRecognizer recognizer;
    for (std::size_t i = 0; i < answers.size(); ++i) {
      recognizer.recognize(page, [&, i](Texts texts) { answers[i] = std::move(texts), ++answered[i]; });
    }
  }
  EXPECT_EQ(answered, std::vector<int>(4, 1));
  // The last cannot have started before the end came.
  EXPECT_EQ(answers.back(), std::nullopt);
}

}  // namespace
}  // namespace platform
