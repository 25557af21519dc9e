/*
 * Checks how a screen rectangle of doubles becomes a whole-number Rect measured from an origin,
 * and how a Rect is written as JSON. One table feeds the same input to both conversions: from
 * rounds position and size separately, while enclosing widens to the whole units the rectangle
 * touches. An expected nothing marks input that is not finite or that a conversion cannot
 * represent.
 */
#include "native/window-adapter/wire/rect.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "native/window-adapter/wire/encoded_for_test.h"

namespace adapter {
namespace {

using platform::Point;
using platform::RectF;

// Takes x, y, width, height, whereas Rect in the expected columns is listed height, width, x, y.
RectF screen(double x, double y, double w, double h) { return RectF{{x, y}, {w, h}}; }

// For x 10.5 and width 50.5 after the origin is taken off, plain rounds to 11 and 51, while
// enclosing runs from floor 10 to the far edge 61, which is also 51 wide.
struct Case {
  const char* what;
  RectF rect;
  Point origin;
  std::optional<Rect> plain;
  std::optional<Rect> enclosing;
};

TEST(RectTest, ConvertsScreenRectangles) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  const Case cases[] = {
      {"halves round away from zero", screen(110.5, 220.4, 50.5, 10.49), {100, 200}, Rect{10, 51, 11, 20},
       Rect{11, 51, 10, 20}},
      {"negative halves", screen(-2.5, -0.5, 1, 1), {0, 0}, Rect{1, 1, -3, -1}, Rect{2, 2, -3, -1}},
      {"largest double below a half rounds down", screen(0.49999999999999994, 0, 1, 1), {0, 0}, Rect{1, 1, 0, 0},
       Rect{1, 2, 0, 0}},
      {"just inside the limit", screen(999999999.4, 0, 1, 1), {0, 0}, Rect{1, 1, 999999999, 0},
       Rect{1, 2, 999999999, 0}},
      {"rounds onto the limit", screen(999999999.5, 0, 1, 1), {0, 0}, std::nullopt, Rect{1, 2, 999999999, 0}},
      {"far left of the origin", screen(-1e9, 0, 1, 1), {0, 0}, std::nullopt, std::nullopt},
      {"width at the limit", screen(0, 0, 1e9, 1), {0, 0}, std::nullopt, std::nullopt},
      {"zero width", screen(5, 5, 0, 3), {0, 0}, Rect{3, 0, 5, 5}, std::nullopt},
      {"infinite x", screen(inf, 0, 1, 1), {0, 0}, std::nullopt, std::nullopt},
      {"NaN height", screen(0, 0, 1, nan), {0, 0}, std::nullopt, std::nullopt},
      {"infinite width", screen(0, 0, inf, 1), {0, 0}, std::nullopt, std::nullopt},
      // Standardized as a whole: the origin moves to the minimum corner.
      {"negative size", screen(110, 220, -10, -20), {100, 200}, Rect{20, 10, 0, 0}, Rect{20, 10, 0, 0}},
      {"huge coordinate, huge origin", screen(3e9, 3e9, 1, 1), {3e9, 3e9}, Rect{1, 1, 0, 0}, Rect{1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rect::from(c.rect, c.origin), c.plain) << c.what;
    EXPECT_EQ(Rect::enclosing(c.rect, c.origin), c.enclosing) << c.what;
  }
  EXPECT_EQ(Rect::from(std::nullopt, {}), std::nullopt);
  EXPECT_EQ(Rect::enclosing(std::nullopt, {}), std::nullopt);
}

TEST(RectTest, WritesFourSortedKeys) {
  EXPECT_EQ(encoded(Rect{20, 100, -4, 31}), R"({"height":20,"width":100,"x":-4,"y":31})");
  // The smallest int is written as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(encoded(Rect{4294967295u, 0, -2147483647 - 1, 2147483647}),
            R"({"height":4294967295,"width":0,"x":-2147483648,"y":2147483647})");
}

}  // namespace
}  // namespace adapter
