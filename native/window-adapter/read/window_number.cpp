#include "native/window-adapter/read/window_number.h"

#include <cmath>
#include <limits>

#include "native/platform/window_server.h"
#include "native/window-adapter/read/geometry.h"

namespace adapter {

using platform::RectF;
using platform::Value;

namespace {

constexpr double kMatch = 1.0;

std::optional<std::int64_t> integer(const Value* value) {
  if (!value) return std::nullopt;
  if (const std::int64_t* whole = value->asInteger()) return *whole;
  if (const double* real = value->asReal(); real && std::isfinite(*real) && std::trunc(*real) == *real &&
                                            std::fabs(*real) < 9e15)
    return static_cast<std::int64_t>(*real);
  return std::nullopt;
}

std::optional<RectF> bounds(const Value* value) {
  if (!value || !value->asDictionary()) return std::nullopt;
  namespace key = platform::window_key;
  const Value *x = value->find(key::boundsX), *y = value->find(key::boundsY), *w = value->find(key::boundsWidth),
              *h = value->find(key::boundsHeight);
  if (!x || !y || !w || !h || !x->number() || !y->number() || !w->number() || !h->number()) return std::nullopt;
  return RectF{{*x->number(), *y->number()}, {*w->number(), *h->number()}};
}

bool near(double a, double b) { return std::fabs(a - b) <= kMatch; }  // NaN never matches

}  // namespace

std::optional<std::uint32_t> imageWindowNumber(const RectF& frame, pid_t pid, const std::optional<Value>& windowList) {
  if (!windowList || !windowList->asArray()) return std::nullopt;
  std::optional<std::uint32_t> found;
  std::size_t matches = 0;
  for (const Value& window : *windowList->asArray()) {
    auto number = integer(window.find(platform::window_key::number));
    auto owner = integer(window.find(platform::window_key::ownerPid));
    auto rect = bounds(window.find(platform::window_key::bounds));
    if (!number || !owner || !rect || *owner != pid || *number < 0 ||
        *number > std::numeric_limits<std::uint32_t>::max())
      continue;
    if (!near(rect->origin.x, frame.origin.x) || !near(rect->origin.y, frame.origin.y) ||
        !near(rect->size.width, frame.size.width) || !near(rect->size.height, frame.size.height))
      continue;
    ++matches;
    if (geometry::equal(*rect, frame)) found = static_cast<std::uint32_t>(*number);
  }
  return matches == 1 ? found : std::nullopt;
}

}  // namespace adapter
