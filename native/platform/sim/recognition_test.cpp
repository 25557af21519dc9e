#include "native/platform/sim/desktop.h"

#include <gtest/gtest.h>

namespace platform::sim {
namespace {

TEST(Desktop, RecognitionCompletesOrNeverAnswersUntilCancelled) {
  Desktop desktop(Scene::standard());
  RecognitionScript hello;
  hello.results = std::vector<RecognizedText>{{"Hello", {{0.1, 0.8}, {0.3, 0.1}}}};
  desktop.setRecognition(hello);
  std::optional<std::vector<RecognizedText>> texts;
  desktop.recognize(Image{}, [&](auto found) { texts = found; });
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->front().text, "Hello");

  RecognitionScript never;
  never.neverCompletes = true;
  desktop.setRecognition(never);
  int calls = 0;
  auto task = desktop.recognize(Image{}, [&](auto found) {
    ++calls;
    EXPECT_FALSE(found);
  });
  EXPECT_EQ(calls, 0);
  task->cancel();
  task->cancel();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace platform::sim
