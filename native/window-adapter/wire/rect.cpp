/*
 * Converts screen rectangles in doubles to whole window rectangles and writes them as JSON. Both
 * conversions first make negative sizes positive; from rounds each value, while enclosing grows
 * the edges outwards and then hands the result to from for the range checks.
 */
#include "native/window-adapter/wire/rect.h"

#include <cmath>

#include "native/window-adapter/wire/json_out.h"

namespace adapter {
namespace {

// Below the int32 maximum of 2147483647, so values that pass fit both the signed and the unsigned
// fields.
constexpr double kLimit = 1e9;

// Half away from zero; the largest double below 0.5 keeps 0.49999999999999994 at 0.
double rounded(double value) { return std::trunc(value + std::copysign(0.49999999999999994, value)); }

struct Plain {
  double x, y, width, height;
};

// With x 10 and width -4 the result is x 6 and width 4, the same area seen from its left edge.
Plain standardized(const platform::RectF& rect) {
  Plain r{rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
  if (r.width < 0) {
    r.x += r.width;
    r.width = -r.width;
  }
  if (r.height < 0) {
    r.y += r.height;
    r.height = -r.height;
  }
  return r;
}

}  // namespace


std::optional<Rect> Rect::from(const std::optional<platform::RectF>& screen, platform::Point origin) {
  if (!screen) return std::nullopt;
  // The whole rectangle is standardized, so a negative size moves its origin too.
  Plain r = standardized(*screen);
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
    return std::nullopt;
  double dx = rounded(r.x - origin.x);
  double dy = rounded(r.y - origin.y);
  // Checked before any conversion: an out-of-range double cast to an integer is undefined.
  if (!(std::fabs(dx) < kLimit) || !(std::fabs(dy) < kLimit)) return std::nullopt;
  // Written as negated "in range" tests so that a NaN, which fails every comparison, is refused
  // too.
  if (!(r.width >= 0 && r.width < kLimit) || !(r.height >= 0 && r.height < kLimit)) return std::nullopt;
  return Rect{static_cast<std::uint32_t>(rounded(r.height)), static_cast<std::uint32_t>(rounded(r.width)),
              static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy)};
}

std::optional<Rect> Rect::enclosing(const std::optional<platform::RectF>& screen, platform::Point origin) {
  if (!screen) return std::nullopt;
  Plain r = standardized(*screen);
  // Also turns away a NaN size; infinite values get through to from, which refuses them.
  if (!(r.width > 0) || !(r.height > 0)) return std::nullopt;
  double left = std::floor(r.x - origin.x);
  double top = std::floor(r.y - origin.y);
  // The far edge is rounded up, not the width: x 10.6 and width 5 give edges 10 and 16, so width
  // 6. Rounding each value would give 11 and 5 and lose the strip before 11.
  double right = std::ceil(r.x - origin.x + r.width);
  double bottom = std::ceil(r.y - origin.y + r.height);
  // The origin is already subtracted, so a default point is passed to avoid moving the rectangle
  // twice.
  return from(platform::RectF{{left, top}, {right - left, bottom - top}}, platform::Point{});
}

void Rect::write(JsonOut& out) const {
  out.beginObject();
  out.key("height");
  out.number(static_cast<std::uint64_t>(height));
  out.key("width");
  out.number(static_cast<std::uint64_t>(width));
  out.key("x");
  out.number(static_cast<std::int64_t>(x));
  out.key("y");
  out.number(static_cast<std::int64_t>(y));
  out.endObject();
}

}  // namespace adapter
