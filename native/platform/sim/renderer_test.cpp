#include <gtest/gtest.h>

#include "native/platform/sim/desktop.h"
#include "native/platform/sim/test_scene.h"

namespace platform::sim {
namespace {

Image picture(Desktop& desktop, std::uint32_t width = 1600, std::uint32_t height = 1200) {
  std::optional<Image> shot;
  desktop.captureImage(ShareableWindow{7, 50001, {{100, 100}, {800, 600}}, true}, CaptureConfiguration{width, height},
                       [&](auto image) { shot = image; });
  return shot.value_or(Image{});
}

// Pixels of the picture that differ, as a bounding box in pixels (x0, y0, x1, y1).
std::array<std::uint32_t, 4> changed(const Image& a, const Image& b) {
  std::array<std::uint32_t, 4> box{a.width, a.height, 0, 0};
  for (std::uint32_t y = 0; y < a.height; ++y)
    for (std::uint32_t x = 0; x < a.width; ++x) {
      std::size_t at = (std::size_t(y) * a.width + x) * 4;
      if (std::equal(a.rgba.begin() + at, a.rgba.begin() + at + 4, b.rgba.begin() + at)) continue;
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
    }
  return box;
}

bool dark(const Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x)
      if (image.rgba[(std::size_t(y) * image.width + x) * 4] < 100) return true;
  return false;
}

TEST(Renderer, TheSameSceneDrawsTheSamePixelsAndItsText) {
  Desktop first(testing::notesScene()), second(testing::notesScene());
  Image a = picture(first);
  EXPECT_EQ(a, picture(second));
  EXPECT_EQ(a.width, 1600u);
  // The button (120, 150, 60 x 20 points) shows its title in dark pixels at scale 2.
  EXPECT_TRUE(dark(a, 40, 100, 160, 140));
  EXPECT_FALSE(dark(a, 400, 400, 600, 600));
}

TEST(Renderer, ARepaintChangesOnlyItsArea) {
  Desktop desktop(testing::notesScene());
  Image before = picture(desktop);
  desktop.repaint(7, RectF{{300, 300}, {50, 20}});
  Image after = picture(desktop);
  EXPECT_EQ(changed(before, after), (std::array<std::uint32_t, 4>{400, 400, 500, 440}));
  desktop.repaint(7, RectF{{300, 300}, {50, 20}});
  EXPECT_NE(picture(desktop), after);  // the same area again: another colour
}

TEST(Renderer, PasswordFieldsShowBulletsNotTheirValue) {
  auto scene = [](const char* secret) {
    Scene s = testing::notesScene();
    s.apps.back().element.children[0].child(node("AXTextField")
                                                .set("AXSubrole", "AXSecureTextField")
                                                .set("AXValue", secret)
                                                .set("AXPosition", Point{120, 300})
                                                .set("AXSize", Size{200, 24}));
    return s;
  };
  Desktop one(scene("hunter22")), other(scene("swordfsh")), accented(scene("h\u00fcnter22"));
  EXPECT_EQ(picture(one), picture(other));
  EXPECT_EQ(picture(one), picture(accented));  // eight characters, nine bytes: eight bullets
}

}  // namespace
}  // namespace platform::sim
