/*
 * Computes on rectangles held as origin and size, with negative sizes allowed on input. The
 * functions deal with the null rectangle first, then standardize, and compare or combine edges
 * after that, so callers need not prepare their values.
 */
#include "native/window-adapter/read/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace adapter::geometry {

using platform::RectF;

RectF null() {
  // An infinite origin marks null, so an empty rectangle at a real position stays distinct from
  // it.
  constexpr double inf = std::numeric_limits<double>::infinity();
  return RectF{{inf, inf}, {0, 0}};
}

bool isNull(const RectF& rect) { return std::isinf(rect.origin.x) || std::isinf(rect.origin.y); }

RectF standardized(RectF rect) {
  // The origin moves before the sign flips: x 10 with width -4 becomes x 6 with width 4.
  if (rect.size.width < 0) rect.origin.x += rect.size.width, rect.size.width = -rect.size.width;
  if (rect.size.height < 0) rect.origin.y += rect.size.height, rect.size.height = -rect.size.height;
  return rect;
}

RectF intersection(const RectF& first, const RectF& second) {
  if (isNull(first) || isNull(second)) return null();
  RectF a = standardized(first), b = standardized(second);
  double left = std::max(a.origin.x, b.origin.x);
  double top = std::max(a.origin.y, b.origin.y);
  double right = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  double bottom = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  // Edges that merely touch give a rectangle of zero width or height, not null, so callers that
  // need an area must check the size too.
  if (!(right >= left) || !(bottom >= top)) return null();
  return RectF{{left, top}, {right - left, bottom - top}};
}

RectF integral(const RectF& rect) {
  // Going on would subtract infinity from infinity and give a size that is not a number.
  if (isNull(rect)) return rect;
  RectF r = standardized(rect);
  double left = std::floor(r.origin.x), top = std::floor(r.origin.y);
  // Rounds outward: edges 10.1 and 30.3 become 10 and 31.
  double right = std::ceil(r.origin.x + r.size.width), bottom = std::ceil(r.origin.y + r.size.height);
  return RectF{{left, top}, {right - left, bottom - top}};
}

// Shared edges count as inside; null neither contains nor is contained, not even by itself.
bool contains(const RectF& outer, const RectF& inner) {
  if (isNull(outer) || isNull(inner)) return false;
  RectF o = standardized(outer), i = standardized(inner);
  return i.origin.x >= o.origin.x && i.origin.y >= o.origin.y &&
         i.origin.x + i.size.width <= o.origin.x + o.size.width &&
         i.origin.y + i.size.height <= o.origin.y + o.size.height;
}

bool equal(const RectF& a, const RectF& b) {
  // Two nulls are equal whatever their other coordinates hold.
  if (isNull(a) || isNull(b)) return isNull(a) && isNull(b);
  return standardized(a) == standardized(b);
}

}  // namespace adapter::geometry
