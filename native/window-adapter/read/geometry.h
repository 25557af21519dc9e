// Rectangle arithmetic as CoreGraphics does it (CGRectIntersection, CGRectIntegral,
// CGRectContainsRect, CGRectEqualToRect), over standardized rectangles. Rectangles that
// do not meet intersect in the null rectangle, which lies at infinity and meets nothing.
#pragma once

#include "native/platform/value.h"

namespace adapter::geometry {

platform::RectF null();
bool isNull(const platform::RectF& rect);
platform::RectF standardized(platform::RectF rect);
platform::RectF intersection(const platform::RectF& a, const platform::RectF& b);
// The smallest rectangle with whole-number edges that holds the given one.
platform::RectF integral(const platform::RectF& rect);
bool contains(const platform::RectF& outer, const platform::RectF& inner);
bool equal(const platform::RectF& a, const platform::RectF& b);

}  // namespace adapter::geometry
