/*
 * Answers window list, session and display queries from the shared State, and lets tests change
 * that data or make queries fail. Each method holds the state mutex for its whole run, and the
 * queries return values rather than references into the state. The order of `windows` is the
 * front-to-back order and carries meaning: above, below and hit testing go by position in it. In
 * the same way the first entry of `displays` is the main display, whose bounds also fix the
 * conversion of AppKit points.
 */
#include <algorithm>

#include "native/platform/sim/state.h"
#include "native/platform/sim/window_server.h"

namespace platform::sim {

// ---------------------------------------------------------------- test controls

void SimWindowServer::addWindow(WindowSpec window, std::optional<std::size_t> index) {
  std::lock_guard lock(state_->mutex);
  auto& windows = state_->windows;
  // A missing index, or one at or past the end, puts the window at the back: with two windows, 0
  // inserts in front and 5 appends.
  auto at = index && *index < windows.size() ? windows.begin() + *index : windows.end();
  windows.insert(at, std::move(window));
}

void SimWindowServer::removeWindow(std::uint32_t number) {
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->windows, [number](const WindowSpec& window) { return window.number == number; });
}

void SimWindowServer::updateWindow(std::uint32_t number, const std::function<void(WindowSpec&)>& change) {
  std::lock_guard lock(state_->mutex);
  for (auto& window : state_->windows) {
    if (window.number == number) change(window);
  }
}

void SimWindowServer::setWindowListFails(bool fails) {
  std::lock_guard lock(state_->mutex);
  state_->windowListFails = fails;
}

void SimWindowServer::setWindowListOverride(std::optional<Value> raw) {
  std::lock_guard lock(state_->mutex);
  state_->windowListOverride = std::move(raw);
}

void SimWindowServer::setSession(std::optional<Value> dictionary) {
  std::lock_guard lock(state_->mutex);
  state_->session = std::move(dictionary);
}

void SimWindowServer::setSessionValue(const std::string& key, Value value) {
  std::lock_guard lock(state_->mutex);
  Dictionary entries;
  // Starts from the present entries so that other keys survive; a missing session, or one that is
  // not a dictionary, is replaced by one holding just this key.
  if (state_->session && state_->session->asDictionary()) entries = *state_->session->asDictionary();
  entries[key] = std::move(value);
  state_->session = Value(std::move(entries));
}

void SimWindowServer::setDisplays(std::vector<DisplaySpec> displays) {
  std::lock_guard lock(state_->mutex);
  state_->displays = std::move(displays);
}

void SimWindowServer::setDisplayAsleep(DisplayId display, bool asleep) {
  std::lock_guard lock(state_->mutex);
  for (auto& setup : state_->displays) {
    if (setup.id == display) setup.asleep = asleep;
  }
}

void SimWindowServer::setDisplayListFails(bool fails) {
  std::lock_guard lock(state_->mutex);
  state_->displayListFails = fails;
}

void SimWindowServer::setCaptureGranted(bool granted) {
  std::lock_guard lock(state_->mutex);
  state_->captureGranted = granted;
}

// ---------------------------------------------------------------- the window server

std::optional<Value> SimWindowServer::copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) {
  std::lock_guard lock(state_->mutex);
  // A failure wins over an override, and an override is returned raw, with the options ignored.
  if (state_->windowListFails) return std::nullopt;
  if (state_->windowListOverride) return state_->windowListOverride;
  namespace wl = window_list;
  auto& windows = state_->windows;
  // An unmatched number leaves this at end(), which the loop does not visit, so isRelative stays
  // false and above and below have nothing to measure from.
  auto relative = std::find_if(windows.begin(), windows.end(),
                               [&](const WindowSpec& window) { return window.number == relativeToWindow; });
  bool above = options & wl::onScreenAboveWindow, below = options & wl::onScreenBelowWindow;
  bool including = options & wl::includingWindow;
  Array list;
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    const WindowSpec& window = *it;
    bool isRelative = it == relative;
    // Iterator order is stacking order: it < relative means in front. With windows 1, 2, 3 on
    // screen and relative 2, above plus including keeps 1 and 2. Off-screen windows are dropped
    // here even without onScreenOnly, except the relative one.
    if ((above || below) && relative != windows.end()) {
      bool placed = (above && it < relative) || (below && it > relative) || (including && isRelative);
      if (!placed || (!window.onScreen && !isRelative)) continue;
    } else if (including && !above && !below) {
      // includingWindow alone picks that one window, on screen or not; an unknown number gives an
      // empty list.
      if (!isRelative) continue;
    } else if ((options & wl::onScreenOnly) && !window.onScreen) {
      continue;
    }
    if ((options & wl::excludeDesktopElements) && window.desktopElement) continue;
    Dictionary entry;
    entry[window_key::number] = Value(std::int64_t(window.number));
    entry[window_key::ownerPid] = Value(std::int64_t(window.pid));
    if (window.layer) entry[window_key::layer] = Value(*window.layer);
    entry[window_key::bounds] = Value(Dictionary{{window_key::boundsX, window.bounds.origin.x},
                                                 {window_key::boundsY, window.bounds.origin.y},
                                                 {window_key::boundsWidth, window.bounds.size.width},
                                                 {window_key::boundsHeight, window.bounds.size.height}});
    // The key is present only for windows on screen, so a reader must take its absence as false.
    if (window.onScreen) entry[window_key::isOnscreen] = Value(true);
    entry[window_key::sharingState] = Value(window.sharing);
    entry[window_key::alpha] = Value(window.alpha);
    if (window.name) entry[window_key::name] = Value(*window.name);
    // Terminated records stay in `apps` and may share the pid with a relaunched app, so they must
    // be skipped or an old name could be used.
    for (auto& app : state_->apps) {
      if (app.setup.pid == window.pid && !app.terminated && app.setup.name) entry[window_key::ownerName] = Value(*app.setup.name);
    }
    list.push_back(Value(std::move(entry)));
  }
  return Value(std::move(list));
}

std::optional<Value> SimWindowServer::copyCurrentSessionDictionary() {
  std::lock_guard lock(state_->mutex);
  return state_->session;
}

DisplayList SimWindowServer::onlineDisplayList(std::uint32_t maxDisplays) {
  std::lock_guard lock(state_->mutex);
  DisplayList list;
  if (state_->displayListFails) {
    list.error = CGError::failure;
    return list;
  }
  // The count is the full number even when fewer ids fit: three displays with maxDisplays 2 give
  // count 3 and two ids.
  list.count = static_cast<std::uint32_t>(state_->displays.size());
  for (std::size_t i = 0; i < state_->displays.size() && i < maxDisplays; ++i) list.displays.push_back(state_->displays[i].id);
  return list;
}

bool SimWindowServer::displayIsAsleep(DisplayId display) {
  std::lock_guard lock(state_->mutex);
  for (auto& setup : state_->displays) {
    if (setup.id == display) return setup.asleep;
  }
  return false;
}

DisplayId SimWindowServer::mainDisplay() {
  std::lock_guard lock(state_->mutex);
  return state_->displays.empty() ? 0 : state_->displays.front().id;
}

RectF SimWindowServer::displayBounds(DisplayId display) {
  std::lock_guard lock(state_->mutex);
  for (auto& setup : state_->displays) {
    if (setup.id == display) return setup.bounds;
  }
  return RectF{};
}

bool SimWindowServer::preflightScreenCaptureAccess() {
  std::lock_guard lock(state_->mutex);
  return state_->captureGranted;
}

std::int64_t SimWindowServer::windowNumberAtPoint(Point appKitPoint, std::int64_t below) {
  std::lock_guard lock(state_->mutex);
  RectF main = state_->displays.empty() ? RectF{} : state_->displays.front().bounds;
  // AppKit measures y up from the bottom of the main display, window bounds down from the top: on
  // a 900-high display at the origin, 870 becomes 30.
  Point point{appKitPoint.x, main.origin.y + main.size.height - appKitPoint.y};
  bool searching = below == 0;
  for (auto& window : state_->windows) {
    // Skips windows up to and including `below`; if that number is not in the list, the search
    // does not start and the answer is 0.
    if (!searching) {
      searching = window.number == below;
      continue;
    }
    if (window.onScreen && !window.desktopElement && contains(window.bounds, point)) return window.number;
  }
  return 0;
}

}  // namespace platform::sim
