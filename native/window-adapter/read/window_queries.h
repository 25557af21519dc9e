// Small questions about a subject window that reading and input share: whether it owns
// its app's menu bar, the menu bar as a control, an element's frame, the window's state
// and whether it is in front.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "native/platform/workspace.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/ax/registry.h"
#include "native/window-adapter/wire/controls.h"
#include "native/window-adapter/wire/reading.h"
#include "native/window-adapter/wire/subject.h"

namespace adapter {

// Main window, else focused window, else the app's single standard window decides;
// absent when that cannot be told.
std::optional<bool> isMenuOwner(const Element& window, const Element& app);

struct MenuBar {
  std::optional<Control> control;
  std::optional<Element> element;
  std::optional<GapReason> gap;
};

// The app's menu bar when the window owns it, keyed in the window's registry at
// `revision` + 1.
MenuBar menuBar(const Element& window, const Element& app, Registry<Element>& registry, std::uint64_t revision);

// From "AXPosition" and "AXSize" in one message; screen points.
std::optional<platform::RectF> frameOf(const Element& element);

// Hidden when the app hides (asked afresh) or the window is minimized.
SubjectState subjectState(platform::Workspace& workspace, pid_t pid, std::optional<bool> minimized);
// The app is frontmost and the window is its main window.
bool inFront(platform::Workspace& workspace, pid_t pid, std::optional<bool> main);

}  // namespace adapter
