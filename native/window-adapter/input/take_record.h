// The take in force: what a take recorded to put back (pointer, front app,
// its focused window and element), and what the inputs after it moved (the
// window a click raised, the last point, the last press).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "native/platform/value.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/input/menus.h"

namespace adapter {

struct TakeRecord {
  std::uint64_t inputs = 0;  // the lock's count the desktop app sent
  platform::Point pointer;   // the cursor at the take
  std::optional<Element> app;
  std::optional<pid_t> pid;
  std::optional<Element> window;  // only for an app the adapter may read
  std::optional<Element> focus;
  std::optional<std::pair<pid_t, Element>> raised;
  std::optional<std::uint32_t> pointedWindow;
  std::optional<Element> raisedFocus;  // while only quiet input happened since the click
  bool handMoved = false;
  std::optional<platform::Point> pointed;
  std::optional<Pressed<Element>> pressed;

  std::optional<Pointed> lastPoint() const {
    if (!pointed || !pointedWindow) return std::nullopt;
    return Pointed{*pointed, *pointedWindow};
  }
};

}  // namespace adapter
