#include "native/platform/text_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace platform {
namespace {

// The smallest box holding every pixel darker than mid grey; x0 > x1 when there is none.
struct Ink {
  long x0 = std::numeric_limits<long>::max(), y0 = x0, x1 = -1, y1 = -1;
};

Ink inkOf(const Image& image) {
  Ink ink;
  for (long y = 0; y < long(image.height); ++y) {
    for (long x = 0; x < long(image.width); ++x) {
      if (image.rgba[(std::size_t(y) * image.width + x) * 4] >= 128) continue;
      ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
      ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
    }
  }
  return ink;
}

TEST(TextDrawing, DrawsOnTheBaselineWithinTheMeasuredWidthTheSameEveryTime) {
  Image image = filledImage(360, 80);
  ASSERT_TRUE(drawText(image, "Quorvandel", {24, 56}, 40));
  auto metrics = measureText("Quorvandel", 40);
  ASSERT_TRUE(metrics);
  Ink ink = inkOf(image);
  // Starts at the pen, ends within the advance; capitals rise about 0.73 em; Q's tail
  // is the only ink below the baseline.
  EXPECT_NEAR(ink.x0, 24, 4);
  EXPECT_LE(ink.x1, 24 + metrics->width);
  EXPECT_GT(ink.x1, 24 + metrics->width - 8);
  EXPECT_NEAR(ink.y0, 56 - 29, 2);
  EXPECT_GE(ink.y1, 56);
  EXPECT_LT(ink.y1, 56 + metrics->descent);
  EXPECT_NEAR(metrics->ascent, 40 * 0.93, 2);
  // Opaque over opaque stays opaque; black ink reaches black.
  bool opaque = true;
  int darkest = 255;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    opaque = opaque && image.rgba[i + 3] == 255;
    darkest = std::min<int>(darkest, image.rgba[i]);
  }
  EXPECT_TRUE(opaque);
  EXPECT_EQ(darkest, 0);

  Image again = filledImage(360, 80);
  ASSERT_TRUE(drawText(again, "Quorvandel", {24, 56}, 40));
  EXPECT_EQ(again, image);
}

TEST(TextDrawing, ScaleMultipliesPlaceAndSize) {
  Image one = filledImage(200, 40);
  Image two = filledImage(400, 80);
  ASSERT_TRUE(drawText(one, "Settings", {10, 30}, 20, 1));
  ASSERT_TRUE(drawText(two, "Settings", {10, 30}, 20, 2));
  Ink a = inkOf(one), b = inkOf(two);
  EXPECT_NEAR(b.x0, 2 * a.x0, 2);
  EXPECT_NEAR(b.x1, 2 * a.x1, 4);
  EXPECT_NEAR(b.y0, 2 * a.y0, 2);
  EXPECT_EQ(measureText("Settings", 20, 2)->ascent, measureText("Settings", 20, 1)->ascent);
  EXPECT_NEAR(measureText("Settings", 20, 2)->width, measureText("Settings", 20, 1)->width, 2);
}

TEST(TextDrawing, ClipsAtTheEdgesAndBlendsItsColour) {
  // Half the text hangs off each side: only pixels inside change (ASan sees the rest).
  Image image = filledImage(60, 20, Color{0, 0, 0, 0});
  ASSERT_TRUE(drawText(image, "Wide text off both edges", {-40, 30}, 24, 1, Color{255, 0, 0, 128}));
  int touched = 0;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    if (image.rgba[i + 3] == 0) continue;
    ++touched;
    EXPECT_LE(image.rgba[i + 3], 128);
    EXPECT_LE(image.rgba[i], image.rgba[i + 3]);  // premultiplied
    EXPECT_EQ(image.rgba[i + 1], 0);
  }
  EXPECT_GT(touched, 20);
}

TEST(TextDrawing, RefusesUnusableSizesPlacesAndBuffers) {
  Image image = filledImage(50, 20);
  const Image blank = image;
  for (double size : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity(), 5000.0}) {
    EXPECT_FALSE(measureText("a", size)) << size;
    EXPECT_FALSE(drawText(image, "a", {1, 15}, size)) << size;
  }
  EXPECT_FALSE(drawText(image, "a", {std::nan(""), 15}, 12));
  EXPECT_FALSE(drawText(image, "a", {1, 1e300}, 12));
  EXPECT_EQ(image, blank);
  Image broken{10, 10, std::vector<std::uint8_t>(12)};
  EXPECT_FALSE(drawText(broken, "a", {1, 8}, 8));
  // Bad UTF-8 and the empty text still draw (a replacement glyph; nothing).
  EXPECT_TRUE(drawText(image, "\xff", {1, 15}, 12));
  EXPECT_NE(image, blank);
  EXPECT_EQ(measureText("", 12)->width, 0);
}

}  // namespace
}  // namespace platform
