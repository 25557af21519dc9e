// The pure pieces of pointing and clicking: which window a click at a point
// would reach, the point to click, the proofs around a click and the checks
// right before posting it. Every live fact comes in as a value or a callback.
//
// `W` is a window-list record with `number`, `pid`, `layer`, `bounds` and
// `onScreen` fields, in the window server's top-left screen space.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "native/platform/value.h"
#include "native/platform/window_server.h"
#include "native/window-adapter/wire/payloads.h"
#include "native/window-adapter/wire/reasons.h"

namespace adapter {

// Mouse events to post, in order: (event type, point).
using EventList = std::vector<std::pair<std::uint32_t, platform::Point>>;

// Where the last point request left the pointer, and the window it reached.
struct Pointed {
  platform::Point place;
  std::uint32_t window = 0;

  bool operator==(const Pointed&) const = default;
};

// CGRectContainsPoint: the minimum edges belong to the rectangle, the maximum ones do not.
bool containsPoint(const platform::RectF& rect, platform::Point point);

// The reached window, or the error of a point or click request.
using HandTarget = std::variant<std::uint32_t, AdapterError>;

struct HandFacts {
  std::function<bool()> sessionLocked;
  std::function<std::optional<Reason>()> input;  // samples the lock
  std::optional<Pointed> pointed;
  std::function<bool()> secureInput;
  std::function<std::uint64_t()> nowMs;
  std::function<std::optional<platform::Point>()> cursor;
  // The front app's bundle identifier (absent when it has none) and pid.
  std::function<std::optional<std::pair<std::optional<std::string>, pid_t>>()> front;
  std::function<std::uint32_t(platform::Point)> targets;
};

platform::Point handPoint(const PointerRequest& request);
EventList handEvents(const PointerRequest& request, bool click);
EventList clickEvents(platform::Point at);

// The first listed window with the target's number that is on screen and holds the point.
template <class W>
const W* reached(platform::Point at, const std::function<std::uint32_t(platform::Point)>& target,
                 const std::vector<W>& among) {
  std::uint32_t number = target(at);
  if (number == 0) return nullptr;
  for (const W& window : among)
    if (window.number == number && window.onScreen && containsPoint(window.bounds, at)) return &window;
  return nullptr;
}

template <class W>
HandTarget handTarget(const PointerRequest& request, bool click, const HandFacts& facts,
                      const std::vector<W>& onScreenWindows) {
  const platform::Point at = handPoint(request);
  auto refused = [](Reason reason) { return AdapterError::refusedFor(reason); };
  auto front = facts.front();
  if (facts.sessionLocked()) return refused(Reason::deviceLocked);
  if (auto reason = facts.input()) return refused(*reason);
  if (facts.secureInput()) return refused(Reason::excluded);
  if (facts.nowMs() >= request.expiresAt) return AdapterError::of(AdapterError::Kind::unavailable);
  if (!front || !front->first || *front->first != request.app) return refused(Reason::regionChanged);
  const W* hit = reached(at, facts.targets, onScreenWindows);
  if (!hit || hit->pid != front->second) return refused(Reason::regionChanged);
  if (click) {
    // A click is made only where a point request has just put the pointer.
    auto cursor = facts.cursor();
    if (!facts.pointed || !(facts.pointed->place == at) || facts.pointed->window != hit->number || !cursor ||
        !(*cursor == at))
      return refused(Reason::regionChanged);
  }
  auto again = facts.front();
  if (facts.sessionLocked()) return refused(Reason::deviceLocked);
  if (auto reason = facts.input()) return refused(*reason);
  if (facts.secureInput()) return refused(Reason::excluded);
  if (facts.nowMs() >= request.expiresAt) return AdapterError::of(AdapterError::Kind::unavailable);
  if (facts.targets(at) != hit->number) return refused(Reason::regionChanged);
  if (!again || !again->first || *again->first != request.app || again->second != front->second)
    return refused(Reason::regionChanged);
  return hit->number;
}

// The centre of the frame's part inside the clip, when at least 1 x 1 point of it is left.
std::optional<platform::Point> clickPoint(const std::optional<platform::RectF>& frame,
                                          const std::optional<platform::RectF>& clip);
// The centre of the place, when it has an area and lies inside its region.
std::optional<platform::Point> placePoint(const Place& place, platform::Point origin);

// Which window a click at the point would reach, when it is the right one.
template <class W>
std::optional<std::uint32_t> clickTarget(platform::Point at, const std::optional<platform::RectF>& frame, pid_t pid,
                                         bool inMenu, const std::optional<platform::RectF>& menu,
                                         const std::function<bool()>& menuOwner, const std::vector<W>& windows,
                                         const std::function<std::vector<W>(const platform::RectF&, pid_t,
                                                                            const std::vector<W>&)>& matching,
                                         const std::function<std::uint32_t(platform::Point)>& targets) {
  std::uint32_t n = targets(at);
  if (n == 0) return std::nullopt;
  const W* first = nullptr;
  for (const W& window : windows)
    if (window.number == n && window.onScreen && containsPoint(window.bounds, at)) {
      first = &window;
      break;
    }
  if (!first || first->pid != pid) return std::nullopt;
  const auto popUp = platform::windowLevelForKey(platform::window_level_key::popUpMenu);
  const auto mainMenu = platform::windowLevelForKey(platform::window_level_key::mainMenu);
  if (!menu && !inMenu) {
    if (!frame || first->layer < 0 || first->layer > 19) return std::nullopt;
    std::vector<W> onScreen;
    for (const W& window : windows)
      if (window.onScreen) onScreen.push_back(window);
    auto found = matching(*frame, pid, onScreen);
    if (found.size() != 1 || found.front().number != n) return std::nullopt;
    return n;
  }
  if (!menu) {
    if (first->layer != popUp && first->layer != mainMenu) return std::nullopt;
    return menuOwner() ? std::optional(n) : std::nullopt;
  }
  platform::Point centre{menu->origin.x + menu->size.width / 2, menu->origin.y + menu->size.height / 2};
  if (first->layer != popUp || !containsPoint(first->bounds, centre) || !containsPoint(*menu, at))
    return std::nullopt;
  return menuOwner() ? std::optional(n) : std::nullopt;
}

// The window a click would reach, proved twice around the chain under the point.
template <class T>
std::optional<std::uint32_t> hitWindow(const T& control, const std::function<std::optional<std::vector<T>>()>& hit,
                                       const std::function<bool()>& frontIsSubject,
                                       const std::function<std::optional<std::uint32_t>()>& windows) {
  if (!frontIsSubject()) return std::nullopt;
  auto first = windows();
  if (!first) return std::nullopt;
  auto chain = hit();
  if (!chain) return std::nullopt;
  bool holds = false;
  for (const T& element : *chain) holds = holds || element == control;
  if (!holds || !frontIsSubject()) return std::nullopt;
  auto second = windows();
  if (!second || *second != *first) return std::nullopt;
  return first;
}

using AimResult = std::variant<platform::Point, AdapterError>;

std::optional<AdapterError> checkedClick(const std::function<AimResult()>& aim,
                                         const std::function<std::optional<Reason>()>& checkPlace,
                                         const std::function<std::optional<AdapterError>(platform::Point)>& dispatch);

struct DispatchFacts {
  std::function<bool()> sessionLocked;
  std::function<std::optional<Reason>()> input;
  std::function<bool()> secureInput;
  std::function<bool()> expired;
  std::function<std::uint32_t(platform::Point)> target;
  std::function<bool(const EventList&)> post;
};

// The last checks right before the click is posted, then the post.
std::optional<AdapterError> dispatchClick(platform::Point at, std::optional<std::uint32_t> window,
                                          const DispatchFacts& facts);

}  // namespace adapter
