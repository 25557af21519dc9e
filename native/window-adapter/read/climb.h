// Climbing from a control to its window (or to the app's menu bar), proving at every
// level that the element is exactly once among its parent's children, and rebuilding on
// the way what a reading gave the control: its anchor, its clip and its path. What a
// climb found decides whether the control may be read or acted on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "native/platform/value.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/ax/facts.h"
#include "native/window-adapter/ax/fetch.h"
#include "native/window-adapter/ax/registry.h"
#include "native/window-adapter/wire/reasons.h"

namespace adapter {

// Whether a remembered control was found again.
enum class Resolution : std::uint8_t { attached, detached, ambiguous, unanswered, isProtected };

std::optional<Reason> reasonOf(Resolution resolution);

// The count must match before the child is looked for among the siblings.
template <class T>
Resolution membership(std::int64_t total, const std::vector<T>& siblings, const T& child) {
  if (static_cast<std::int64_t>(siblings.size()) != total) return Resolution::unanswered;
  std::size_t found = 0;
  for (const T& sibling : siblings) found += sibling == child ? 1 : 0;
  return found == 0 ? Resolution::detached : found == 1 ? Resolution::attached : Resolution::ambiguous;
}

// The first element along the chain that answers decides; no answer anywhere
// means enabled; a gone or timed-out read means nothing can be said.
template <class T>
std::optional<bool> effectiveEnabled(const std::vector<T>& chain,
                                     const std::function<Fetch<std::optional<bool>>(const T&)>& flag) {
  if (chain.empty()) return std::nullopt;
  for (const T& element : chain) {
    Fetch<std::optional<bool>> read = flag(element);
    if (!read.isOk()) return std::nullopt;
    if (read.value()) return *read.value();
  }
  return true;
}

struct Climb {
  Resolution resolution = Resolution::detached;
  Registry<Element>::Anchor anchor;     // empty unless attached
  std::optional<platform::RectF> clip;  // screen points, like the window frame
  std::vector<Element> path;            // the start first, up to the target when attached
  std::optional<platform::RectF> menu;  // the context menu the start lies in

  bool operator==(const Climb&) const = default;
};

// At most 100 levels. `facts` give the start's own step (role and index); `frame` is the
// window frame (no clip without it). A climb to the menu bar ends at `menuBar`.
Climb climb(const Element& start, const Facts& facts, const Element& window,
            const std::optional<platform::RectF>& frame, const std::optional<Element>& menuBar, bool toMenuBar);

// Finds a registry entry's element again: a protected one is never climbed, one met in
// a menu climbs to the menu bar of the window that owns it.
Climb resolve(const Registry<Element>::Entry& entry, const Element& window, const Element& app,
              const std::optional<platform::RectF>& frame);

}  // namespace adapter
