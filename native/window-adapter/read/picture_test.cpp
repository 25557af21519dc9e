/*
 * Checks the pixel mapping, the region digest, the PNG round trip and the timed capture of a
 * window. The first three work on small made-up images with results computed by hand. The capture
 * tests share a fixture with one simulated window and a simulated clock, and steer the desktop's
 * completions to arrive in time, late or not at all.
 */
#include "native/window-adapter/read/picture.h"

#include <gtest/gtest.h>

#include "native/platform/sha256.h"
#include "native/window-adapter/read/read_scene_for_test.h"

namespace adapter {
namespace {

using platform::Image;
using platform::RectF;

// Neighbouring bytes differ, so reading from a wrong offset changes the digest. Values wrap at
// 256: byte 40 is 280 + 8 = 288, stored as 32.
Image gradient(std::uint32_t width, std::uint32_t height) {
  Image image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 5);
  return image;
}

TEST(PixelRect, MapsOntoThePictureWithoutDistortion) {
  // The fields come as height, width, x and y, so this crop is 100 wide and 50 high.
  Rect crop{50, 100, 0, 0};
  EXPECT_EQ(pixelRect(crop, crop, 200, 100), (RectF{{0, 0}, {200, 100}}));
  // Vertically, 5 and 15 points become 10.1 and 30.3 pixels, which widen to 10 and 31 and so to a
  // height of 21.
  EXPECT_EQ(pixelRect(Rect{10, 10, 5, 5}, crop, 200, 101), (RectF{{10, 10}, {20, 21}}));  // 2 and 2.02: integral
  EXPECT_EQ(pixelRect(Rect{10, 10, 5, 5}, crop, 200, 102), std::nullopt);                 // 2 and 2.04
  EXPECT_EQ(pixelRect(Rect{10, 10, 95, 0}, crop, 200, 100), std::nullopt);                // past the right edge
  EXPECT_EQ(pixelRect(Rect{0, 10, 0, 0}, crop, 200, 100), std::nullopt);
  // The crop's origin is subtracted before scaling, so a rectangle that starts where the crop
  // starts lands at 0, 0.
  EXPECT_EQ(pixelRect(Rect{10, 10, 20, 30}, Rect{50, 100, 20, 30}, 200, 100), (RectF{{0, 0}, {20, 20}}));
}

// Rebuilds the hashed bytes by hand, which pins the format itself: 8 bytes of size, then 3 rows of
// 16 bytes.
TEST(RegionDigest, SizeFirstThenPixelsWithTheLeftOutPartZeroed) {
  Image image = gradient(8, 6);
  RectF region{{2, 1}, {4, 3}};
  auto digest = regionDigest(image, region, std::nullopt);
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->size(), 32u);

  std::string expected;
  for (std::uint32_t v : {4u, 3u})
    for (int b = 0; b < 4; ++b) expected.push_back(static_cast<char>((v >> (8 * b)) & 0xff));
  for (int y = 1; y < 4; ++y)
    expected.append(reinterpret_cast<const char*>(image.rgba.data()) + (y * 8 + 2) * 4, 16);
  auto sum = platform::sha256(expected);
  EXPECT_EQ(*digest, std::string(reinterpret_cast<const char*>(sum.data()), 32));

  // The same pixels elsewhere give the same digest; another size never does.
  Image shifted = platform::Image{12, 6, std::vector<std::uint8_t>(12 * 6 * 4, 0)};
  // Copies the region to column 7 of a wider image, so both the row length and the offset differ
  // while the pixels agree.
  for (int y = 1; y < 4; ++y)
    std::copy_n(image.rgba.begin() + (y * 8 + 2) * 4, 16, shifted.rgba.begin() + (y * 12 + 7) * 4);
  EXPECT_EQ(regionDigest(shifted, RectF{{7, 1}, {4, 3}}, std::nullopt), digest);
  // Three by four has as many pixels as four by three, but the size and the pixels covered are
  // different.
  EXPECT_NE(regionDigest(image, RectF{{2, 1}, {3, 4}}, std::nullopt), digest);

  // Leaving out the whole region: the size and zeros.
  std::string zeros = expected.substr(0, 8) + std::string(4 * 3 * 4, '\0');
  auto zeroSum = platform::sha256(zeros);
  // The left-out rectangle is far larger than the region and must be cut down to it.
  EXPECT_EQ(regionDigest(image, region, RectF{{0, 0}, {100, 100}}),
            std::string(reinterpret_cast<const char*>(zeroSum.data()), 32));
  EXPECT_NE(regionDigest(image, region, RectF{{3, 1}, {1, 1}}), digest);

  // Columns 6 to 10 do not fit into 8; the region is refused, not shortened.
  EXPECT_EQ(regionDigest(image, RectF{{6, 1}, {4, 3}}, std::nullopt), std::nullopt);  // past the image
  EXPECT_EQ(regionDigest(image, RectF{{2, 1}, {0, 3}}, std::nullopt), std::nullopt);
  EXPECT_EQ(regionDigest(image, RectF{{2, 1}, {0.5, 3}}, std::nullopt), std::nullopt);  // under a pixel wide
}

TEST(PngImage, OnlyPngData) {
  Image image = gradient(3, 2);
  auto png = pngData(image);
  ASSERT_TRUE(png);
  EXPECT_TRUE(pngImage(*png).has_value());
  EXPECT_EQ(pngImage("\xFF\xD8\xFF\xE0 not a png"), std::nullopt);
}

struct Capturing : ::testing::Test {
  Capturing() : sim(testing::sceneWith(testing::windowOf({}))) {
    sim.desktop.addWindow(platform::sim::serverWindow(7, testing::appPid, {{100, 50}, {400, 300}}));
  }
  // Window number and process stay fixed, so a test varies only the size and the time allowed.
  std::optional<Image> shoot(platform::Size size, double within) {
    return windowImage(sim.desktop, sim.clock, 7, testing::appPid, size, within);
  }
  testing::SimDesktop sim;
};

TEST_F(Capturing, AtThePixelScaleOnlyForTheSameSizeAndInTime) {
  auto image = shoot({400, 300}, 1.0);
  ASSERT_TRUE(image);
  // The simulated display has two pixels to a point, which turns 400 by 300 into 800 by 600.
  EXPECT_EQ(image->width, 800u);
  EXPECT_EQ(image->height, 600u);
  EXPECT_EQ(shoot({399, 300}, 1.0), std::nullopt);
  EXPECT_EQ(windowImage(sim.desktop, sim.clock, 7, testing::appPid + 1, {400, 300}, 1.0), std::nullopt);

  sim.desktop.setCaptureBehaviour({false, false, true, 0});  // never completes
  double before = sim.clock.uptime();
  EXPECT_EQ(shoot({400, 300}, 0.5), std::nullopt);
  // Measured on the simulated clock; the small allowance covers rounding in the subtraction.
  EXPECT_LE(sim.clock.uptime() - before, 0.5 + 1e-9);
  // No time at all is refused before anything is asked of the desktop.
  EXPECT_EQ(shoot({400, 300}, 0), std::nullopt);
}

// The late completion still owns its Box through the shared pointer, so it writes into live memory
// that no later call looks at.
TEST_F(Capturing, ACompletionAfterTheDeadlineTouchesOnlyWhatWasGivenUp) {
  const Image drawn = *shoot({400, 300}, 1.0);
  sim.desktop.setCaptureBehaviour({false, false, true, 0});
  EXPECT_EQ(shoot({400, 300}, 0.5), std::nullopt);  // the window lookup never answers in time
  sim.desktop.setCaptureBehaviour({});
  sim.desktop.completeLate();  // now it does, into the state that was given up
  // Filling the window with a new value makes the next picture distinguishable from the one drawn
  // earlier.
  sim.desktop.setWindowImage(7, platform::Image{800, 600, std::vector<std::uint8_t>(800 * 600 * 4, 9)});
  auto next = shoot({400, 300}, 1.0);
  ASSERT_TRUE(next);
  EXPECT_NE(*next, drawn);  // the next picture is its own, not the late one
  EXPECT_EQ(next->rgba.front(), 9);
}

// The simulated system is new enough, so here the grant alone decides.
TEST_F(Capturing, OnlyFromTheFirstCapturingSystemWithTheGrant) {
  EXPECT_TRUE(windowImagesAvailable(sim.desktop, [] { return true; }));
  EXPECT_FALSE(windowImagesAvailable(sim.desktop, [] { return false; }));
}

}  // namespace
}  // namespace adapter
