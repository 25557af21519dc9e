/*
 * Checks when capture completions arrive and what the pictures hold. The first test goes through
 * an immediate answer, a failed one and a delayed one; the second compares single pixels before
 * and after a title changes.
 */
#include "native/platform/sim/desktop.h"
#include "native/platform/sim/test_scene.h"

#include <gtest/gtest.h>

#include <future>

namespace platform::sim {
namespace {

using testing::notesScene;

TEST(Desktop, CaptureCompletesFailsOrAnswersLater) {
  Scene scene = Scene::standard();
  scene.windows.push_back(serverWindow(7, 50001, {{0, 0}, {400, 300}}));
  Desktop desktop(scene);
  std::optional<std::vector<ShareableWindow>> content;
  desktop.shareableContent(false, false, [&](auto windows) { content = windows; });
  // With no delay the completion has run before the call returns, so the result can be checked
  // straight away.
  ASSERT_TRUE(content);
  ASSERT_EQ(content->size(), 1u);
  EXPECT_DOUBLE_EQ(desktop.pointPixelScale(content->front()), 2.0);
  std::optional<Image> picture;
  desktop.captureImage(content->front(), CaptureConfiguration{800, 600}, [&](auto image) { picture = image; });
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 800u);
  // Four bytes a pixel: 800 x 600 x 4 is 1,920,000.
  EXPECT_EQ(picture->rgba.size(), 800u * 600u * 4u);

  CaptureBehaviour failing;
  failing.captureFails = true;
  desktop.setCaptureBehaviour(failing);
  bool answered = false;
  desktop.captureImage(content->front(), CaptureConfiguration{800, 600}, [&](auto image) {
    answered = true;
    EXPECT_FALSE(image);
  });
  EXPECT_TRUE(answered);

  // A delayed completion arrives on another thread.
  CaptureBehaviour slow;
  slow.delay = 0.01;
  desktop.setCaptureBehaviour(slow);
  std::promise<bool> late;
  desktop.captureImage(content->front(), CaptureConfiguration{8, 6},
                       [&](auto image) { late.set_value(image.has_value()); });
  // Waits for the worker to answer, which also keeps the promise alive until it has been set.
  EXPECT_TRUE(late.get_future().get());
}

TEST(Desktop, PicturesFollowTheScene) {
  Desktop desktop(notesScene());
  ShareableWindow shown{7, 50001, {{100, 100}, {800, 600}}, true};
  auto shoot = [&] {
    std::optional<Image> picture;
    desktop.captureImage(shown, CaptureConfiguration{1600, 1200}, [&](auto image) { picture = image; });
    // Throws if no picture came, which ends the test here.
    return picture.value();
  };
  Image before = shoot();
  EXPECT_EQ(shoot(), before);  // stable
  // The button sits at (20, 50) in the window, 60 x 20 points, at scale 2.
  auto pixel = [](const Image& image, int x, int y) {
    // Rows follow each other without padding: in a picture 1600 wide, pixel (41, 101) starts at
    // byte (101 x 1600 + 41) x 4 = 646564.
    return std::vector<std::uint8_t>(image.rgba.begin() + (y * image.width + x) * 4,
                                     image.rgba.begin() + (y * image.width + x) * 4 + 4);
  };
  // At scale 2 the button's corner is at pixel (40, 100), so the first point is just inside it and
  // the second just outside.
  EXPECT_NE(pixel(before, 41, 101), pixel(before, 39, 99));
  desktop.setValue(desktop.element("ok"), "AXTitle", Value("Cancel"));
  Image after = shoot();
  EXPECT_NE(pixel(after, 41, 101), pixel(before, 41, 101));
  // A pixel far from the button must stay the same, so the change is local.
  EXPECT_EQ(pixel(after, 10, 10), pixel(before, 10, 10));
}

}  // namespace
}  // namespace platform::sim
