// Menus an input opened: the record of the last press, the menu found under
// a control, which menu (if any) the put-back may close, and its cancel. Every
// doubt leaves a menu alone.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/value.h"
#include "native/platform/window_server.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/ax/fetch.h"
#include "native/window-adapter/input/click.h"
#include "native/window-adapter/wire/reasons.h"

namespace adapter {

template <class T>
struct Pressed {
  T control;
  std::string subject;  // the window key
  pid_t pid = 0;
  T window;
  bool menuBefore = true;  // a menu was open under the control before the click, or nobody knows

  bool operator==(const Pressed&) const = default;
};

// The first child with role "AXMenu"; ok of nothing only when there is certainly none.
template <class T>
Fetch<std::optional<T>> menuAmong(const Fetch<std::pair<std::vector<T>, std::int64_t>>& children,
                                  const std::function<Fetch<std::optional<std::string>>(const T&)>& role) {
  if (children.isGone()) return Fetch<std::optional<T>>::gone();
  if (children.isTimedOut()) return Fetch<std::optional<T>>::timedOut();
  const auto& [nodes, total] = children.value();
  // A cut list may hide a menu past its end.
  if (static_cast<std::int64_t>(nodes.size()) != total) return Fetch<std::optional<T>>::timedOut();
  for (const T& node : nodes) {
    auto read = role(node);
    if (!read.isOk() || !read.value()) return Fetch<std::optional<T>>::timedOut();
    if (*read.value() == "AXMenu") return Fetch<std::optional<T>>::ok(node);
  }
  return Fetch<std::optional<T>>::ok(std::nullopt);
}

template <class T>
std::optional<T> menuToClose(const std::optional<Pressed<T>>& record, const std::function<bool()>& eligible,
                             const std::function<std::optional<T>()>& open,
                             const std::function<std::optional<T>()>& window,
                             const std::function<bool(const T&)>& shows) {
  if (!record || record->menuBefore || !eligible()) return std::nullopt;
  auto menu = open();
  if (!menu) return std::nullopt;
  auto now = window();
  if (!now || !(*now == record->window)) return std::nullopt;
  return shows(*menu) ? menu : std::nullopt;
}

// A pop-up-menu window of the pid, on screen, over the centre of the frame.
template <class W>
bool menuShows(const std::optional<platform::RectF>& frame, pid_t pid, const std::vector<W>& windows) {
  if (!frame || !(frame->size.width >= 1) || !(frame->size.height >= 1)) return false;
  platform::Point centre{frame->origin.x + frame->size.width / 2, frame->origin.y + frame->size.height / 2};
  const auto popUp = platform::windowLevelForKey(platform::window_level_key::popUpMenu);
  for (const W& window : windows)
    if (window.onScreen && window.pid == pid && window.layer == popUp && containsPoint(window.bounds, centre))
      return true;
  return false;
}

template <class T>
bool cancelPressedMenu(const std::optional<T>& planned, const std::function<std::optional<T>()>& again,
                       const std::function<bool()>& standing, const std::function<bool(const T&)>& cancel) {
  if (!planned) return false;
  auto now = again();
  if (!now || !(*now == *planned)) return false;
  if (!standing()) return false;
  return cancel(*planned);
}

// A planned close counts only when the cancel worked and the menu is known to be closed.
std::optional<PutBackFailure> menuFailure(bool planned, bool cancelled, std::optional<bool> stillOpen);

// The menu under an element: its first 64 children, each role read.
Fetch<std::optional<Element>> openMenu(const Element& under);

}  // namespace adapter
