// What the adapter's inputs do to the simulated desktop: activation, main and
// focused windows and elements following writes, AXRaise reordering the window
// server's list, AXCancel closing a menu, and posted clicks landing.
#include <cmath>
#include <functional>

#include "native/platform/sim/desktop.h"
#include "native/platform/sim/state.h"

namespace platform::sim {

namespace {

// A value that is not a boolean counts as false.
bool isTrue(const Value& value) { return value.asBool() && *value.asBool(); }

// Gives nothing when the position or the size is missing or of another type, so callers must
// handle an element without a frame.
std::optional<RectF> frameOf(const Node& node) {
  auto position = node.attributes.find("AXPosition");
  auto size = node.attributes.find("AXSize");
  if (position == node.attributes.end() || size == node.attributes.end()) return std::nullopt;
  if (!position->second.value.asPoint() || !size->second.value.asSize()) return std::nullopt;
  return RectF{*position->second.value.asPoint(), *size->second.value.asSize()};
}

std::optional<std::string> roleOf(const Node& node) {
  auto role = node.attributes.find("AXRole");
  if (role == node.attributes.end() || !role->second.value.asString()) return std::nullopt;
  return *role->second.value.asString();
}

// The left and top edges are inside, the right and bottom ones outside: a rect at x 300 that is
// 200 wide holds 499.9 but not 500, so adjoining rects never both claim a point.
bool within(const RectF& rect, Point point) {
  return point.x >= rect.origin.x && point.y >= rect.origin.y && point.x < rect.origin.x + rect.size.width &&
         point.y < rect.origin.y + rect.size.height;
}

// Allows a difference of one in each value, so x 300 matches 301 but not 302.
bool sameBounds(const RectF& a, const RectF& b) {
  return std::abs(a.origin.x - b.origin.x) <= 1 && std::abs(a.origin.y - b.origin.y) <= 1 &&
         std::abs(a.size.width - b.size.width) <= 1 && std::abs(a.size.height - b.size.height) <= 1;
}

}  // namespace

// Returns a result when a rule here took the write, and nothing when none applied. A false
// AXFrontmost or AXMain succeeds without changing anything.
std::optional<AXError> State::writeEffect(std::uint64_t id, Node& node, const std::string& attribute,
                                          const Value& value) {
  Node* app = find(appElementId(node.pid));
  if (node.application && attribute == "AXFrontmost") {
    if (!isTrue(value)) return AXError::success;
    // Three cases: no entry brings the app forward at once, a number does so after that many
    // seconds, and an entry without a number never does, though the write still reports success.
    auto how = activation.find(node.pid);
    if (how == activation.end()) {
      setFront(node.pid);
    } else if (how->second) {
      // Set at uptime 10 with a delay of 0.3, the app is due at 10.3. Settling straight away lets
      // a delay of zero take effect within this write.
      pendingFront = std::pair{node.pid, clock.uptime() + *how->second};
      settleActivation();
    }
    return AXError::success;
  }
  if (attribute == "AXMain" && roleOf(node) == "AXWindow" && app) {
    if (!isTrue(value)) return AXError::success;
    // Sets AXMain on all the app's windows, true for this one and false for the others, so that
    // one window at most is main.
    for (auto child : app->children)
      if (Node* window = find(child); window && roleOf(*window) == "AXWindow")
        window->attributes["AXMain"].value = Value(child == id);
    app->attributes["AXMainWindow"].value = Value(Element{id});
    app->attributes["AXFocusedWindow"].value = Value(Element{id});
    return AXError::success;
  }
  if (attribute == "AXFocused" && app && !node.application) {
    auto own = node.attributes.find("AXFocused");
    // Checked before anything is stored, so an element that lacks AXFocused or has it read-only
    // leaves the app's focus as it was.
    if (own == node.attributes.end() || !own->second.settable) return std::nullopt;
    own->second.value = value;
    if (isTrue(value)) app->attributes["AXFocusedUIElement"].value = Value(Element{id});
    return AXError::success;
  }
  return std::nullopt;
}

std::optional<AXError> State::actionEffect(std::uint64_t id, Node& node, const std::string& action) {
  if (action == "AXRaise" && roleOf(node) == "AXWindow") {
    auto frame = frameOf(node);
    if (!frame) return std::nullopt;
    // The element carries no window number here, so its window is found by owner and bounds. The
    // front of the list is the top of the screen. Without a match the order stays and the action
    // still succeeds.
    for (std::size_t i = 0; i < windows.size(); ++i) {
      if (windows[i].pid != node.pid || !sameBounds(windows[i].bounds, *frame)) continue;
      // Copied first, because erasing invalidates the entry.
      WindowSpec raised = windows[i];
      windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(i));
      windows.insert(windows.begin(), raised);
      break;
    }
    return AXError::success;
  }
  if (action == "AXCancel" && roleOf(node) == "AXMenu") {
    // The menu and its pop-up window go away.
    auto frame = frameOf(node);
    if (frame) {
      // The pop-up window is matched by the menu's centre, so its bounds need not equal the
      // menu's. A menu at (120, 170) of 100 by 80 has its centre at (170, 210).
      Point centre{frame->origin.x + frame->size.width / 2, frame->origin.y + frame->size.height / 2};
      const std::int64_t popUp = windowLevelForKey(window_level_key::popUpMenu);
      std::erase_if(windows, [&](const WindowSpec& w) {
        return w.pid == node.pid && w.layer == popUp && within(w.bounds, centre);
      });
    }
    // The parent drops the menu before it is destroyed, so its children never name a dead element.
    if (Node* parent = find(node.parent)) std::erase(parent->children, id);
    destroy(id);
    return AXError::success;
  }
  return std::nullopt;
}

// No timer runs this: a pending activation takes effect at the first call at or after its due
// time.
void State::settleActivation() {
  if (pendingFront && !(clock.uptime() < pendingFront->second)) {
    pid_t pid = pendingFront->first;
    pendingFront.reset();
    setFront(pid);
  }
}

// Finds the owner of the topmost on-screen window under the point, then searches that app's whole
// element tree. Returns 0 when no window or no framed element is hit.
std::uint64_t State::clickedElement(Point at) {
  std::optional<pid_t> owner;
  for (const WindowSpec& window : windows)
    if (window.onScreen && !window.desktopElement && within(window.bounds, at)) {
      owner = window.pid;
      break;
    }
  if (!owner) return 0;
  std::uint64_t found = 0;
  std::function<void(std::uint64_t)> visit = [&](std::uint64_t id) {
    Node* node = find(id);
    if (!node || node->destroyed) return;
    auto frame = frameOf(*node);
    // A frame that misses the point rules out the whole subtree, while an element without a frame
    // is passed through but never chosen itself.
    if (frame && !within(*frame, at)) return;
    if (frame) found = id;
    // Later siblings are tried first, and the first branch with a hit ends the search, so the last
    // child wins an overlap.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
      std::uint64_t before = found;
      visit(*it);
      if (found != before) return;
    }
  };
  visit(appElementId(*owner));
  return found;
}

void SimEvents::onClick(const Element& element, std::function<void(Desktop&)> hook) {
  std::lock_guard lock(state_->mutex);
  state_->clickHooks[element.id] = std::move(hook);
}

// A delay of nothing means that the app accepts the activation but never comes to the front.
void SimEvents::setActivation(pid_t pid, std::optional<double> delay) {
  std::lock_guard lock(state_->mutex);
  state_->activation[pid] = delay;
}

}  // namespace platform::sim
