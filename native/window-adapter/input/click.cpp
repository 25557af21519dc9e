/*
 * Turns a frame, a place or a request into the point and mouse events of a click, and runs the
 * last checks before they are posted. clickPoint and placePoint give the point, or nothing when no
 * usable area is left. checkedClick takes a point from its aim, checks the place and passes the
 * point on; dispatchClick checks the live facts and posts the pair from clickEvents. Nothing is
 * kept between calls, so the order of the callbacks is what must be preserved.
 */
#include "native/window-adapter/input/click.h"

#include <algorithm>
#include <cmath>

#include "native/platform/events.h"

namespace adapter {

bool containsPoint(const platform::RectF& rect, platform::Point point) {
  // A size may be negative: origin 10 with width -4 spans 6 to 10. Taking the smaller and larger
  // ends handles both directions.
  double minX = std::min(rect.origin.x, rect.origin.x + rect.size.width);
  double minY = std::min(rect.origin.y, rect.origin.y + rect.size.height);
  double maxX = std::max(rect.origin.x, rect.origin.x + rect.size.width);
  double maxY = std::max(rect.origin.y, rect.origin.y + rect.size.height);
  // With the maximum edges left out, two rectangles side by side never both hold a point on their
  // shared edge.
  return point.x >= minX && point.x < maxX && point.y >= minY && point.y < maxY;
}

platform::Point handPoint(const PointerRequest& request) {
  return {static_cast<double>(request.x), static_cast<double>(request.y)};
}

EventList handEvents(const PointerRequest& request, bool click) {
  platform::Point at = handPoint(request);
  if (click) return clickEvents(at);
  // A click gets no move of its own, since handTarget accepts it only where the pointer already
  // is.
  return {{platform::event_type::mouseMoved, at}};
}

EventList clickEvents(platform::Point at) {
  // Down before up at one point, so the pair is a click and not a drag.
  return {{platform::event_type::leftMouseDown, at}, {platform::event_type::leftMouseUp, at}};
}

std::optional<platform::Point> clickPoint(const std::optional<platform::RectF>& frame,
                                          const std::optional<platform::RectF>& clip) {
  if (!frame) return std::nullopt;
  // Absolute values, because a frame with negative sizes is still a usable one.
  auto wide = [](const platform::RectF& r) { return std::abs(r.size.width) >= 1 && std::abs(r.size.height) >= 1; };
  if (!wide(*frame)) return std::nullopt;
  double minX = std::min(frame->origin.x, frame->origin.x + frame->size.width);
  double minY = std::min(frame->origin.y, frame->origin.y + frame->size.height);
  double maxX = std::max(frame->origin.x, frame->origin.x + frame->size.width);
  double maxY = std::max(frame->origin.y, frame->origin.y + frame->size.height);
  if (clip) {
    // The overlap runs from the larger minimum to the smaller maximum: a frame from 10 to 30 and a
    // clip from 0 to 15 leave 10 to 15, centre 12.5.
    minX = std::max(minX, std::min(clip->origin.x, clip->origin.x + clip->size.width));
    minY = std::max(minY, std::min(clip->origin.y, clip->origin.y + clip->size.height));
    maxX = std::min(maxX, std::max(clip->origin.x, clip->origin.x + clip->size.width));
    maxY = std::min(maxY, std::max(clip->origin.y, clip->origin.y + clip->size.height));
    // A null intersection, or less than a point either way.
    if (!(maxX - minX >= 1) || !(maxY - minY >= 1)) return std::nullopt;
  }
  return platform::Point{(minX + maxX) / 2, (minY + maxY) / 2};
}

std::optional<platform::Point> placePoint(const Place& place, platform::Point origin) {
  const Rect& at = place.at;
  const Rect& region = place.region;
  using W = std::int64_t;
  if (at.width == 0 || at.height == 0) return std::nullopt;
  // Sums are made in 64 bits so that a place near the largest coordinate cannot wrap back inside.
  // Equal edges count as inside.
  if (W{at.x} < W{region.x} || W{at.y} < W{region.y} || W{at.x} + W{at.width} > W{region.x} + W{region.width} ||
      W{at.y} + W{at.height} > W{region.y} + W{region.height})
    return std::nullopt;
  return platform::Point{origin.x + at.x + at.width * 0.5, origin.y + at.y + at.height * 0.5};
}

std::optional<AdapterError> checkedClick(const std::function<AimResult()>& aim,
                                         const std::function<std::optional<Reason>()>& checkPlace,
                                         const std::function<std::optional<AdapterError>(platform::Point)>& dispatch) {
  // Aiming comes first, so the place is checked after any time the aim took and right before
  // dispatch.
  AimResult aimed = aim();
  if (auto* error = std::get_if<AdapterError>(&aimed)) return *error;
  if (auto reason = checkPlace()) return AdapterError::refusedFor(*reason);
  return dispatch(std::get<platform::Point>(aimed));
}

std::optional<AdapterError> dispatchClick(platform::Point at, std::optional<std::uint32_t> window,
                                          const DispatchFacts& facts) {
  if (facts.sessionLocked()) return AdapterError::refusedFor(Reason::deviceLocked);
  EventList events = clickEvents(at);
  if (auto reason = facts.input()) return AdapterError::refusedFor(*reason);
  if (facts.secureInput()) return AdapterError::refusedFor(Reason::excluded);
  if (facts.expired()) return AdapterError::of(AdapterError::Kind::unavailable);
  // A missing window is refused without asking for the target. The target is asked last, closest
  // to the post, since another window may come under the point meanwhile.
  if (!window || facts.target(at) != *window) return AdapterError::refusedFor(Reason::regionChanged);
  // By now the events have been handed over, so this is kept apart from the refusals, which return
  // before the post is called.
  if (!facts.post(events)) return AdapterError::of(AdapterError::Kind::lost);
  return std::nullopt;
}

}  // namespace adapter
