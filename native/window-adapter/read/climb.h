// Climbing from a control to its window (or to the app's menu bar), proving at every
// level that the element is exactly once among its parent's children, and rebuilding on
// the way what a reading gave the control: its anchor, its clip and its path.
#pragma once

#include <optional>
#include <vector>

#include "native/platform/value.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/ax/facts.h"
#include "native/window-adapter/ax/registry.h"
#include "native/window-adapter/input/checks.h"

namespace adapter {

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
