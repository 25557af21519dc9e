/*
 * Simulates the input side of the desktop: the user's events, the events a client posts, and the
 * pointer both of them move. input() feeds the counters and times that the queries answer from,
 * while post() fills its own log and leaves those counters alone. Mutable state is shared under
 * one mutex, and the clock is read before that mutex is taken. Hooks are copied under the lock and
 * called after it is released, so they can call back into the desktop.
 */
#include <algorithm>

#include "native/platform/sim/events.h"
#include "native/platform/sim/state.h"

namespace platform::sim {

namespace {

// Holds the state weakly, so a source may outlive its desktop; creating an event then returns
// nothing.
class SimEventSource final : public EventSource {
 public:
  SimEventSource(std::weak_ptr<State> state, std::int32_t stateId) : state_(std::move(state)), stateId_(stateId) {}
  void setLocalEventsSuppressionInterval(double) override {}
  void setLocalEventsFilterDuringSuppressionState(std::uint32_t, std::uint32_t) override {}
  std::optional<MouseEvent> createMouseEvent(std::uint32_t type, Point location, std::uint32_t button) override {
    auto state = state_.lock();
    if (!state) return std::nullopt;
    std::lock_guard lock(state->mutex);
    if (state->eventCreationFails) return std::nullopt;
    return MouseEvent{type, location, button, 0, stateId_};
  }

 private:
  std::weak_ptr<State> state_;
  std::int32_t stateId_;
};

}  // namespace

void SimEvents::setSecureInput(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->secureInput = on;
}

void SimEvents::setPointer(std::optional<Point> location) {
  std::lock_guard lock(state_->mutex);
  // A landing still pending must be dropped too, or a later pointerLocation() would overwrite this
  // position.
  state_->pointer = location;
  state_->landingPointer.reset();
}

void SimEvents::input(std::uint32_t type, std::optional<Point> location) {
  double now = state_->clock.uptime();
  std::lock_guard lock(state_->mutex);
  ++state_->counters[type];
  state_->lastEvent[type] = now;
  if (location) {
    state_->pointer = location;
    state_->landingPointer.reset();  // the user's move wins
  }
}

void SimEvents::setButton(std::uint32_t button, bool down) {
  std::lock_guard lock(state_->mutex);
  if (down) state_->buttons.insert(button);
  else state_->buttons.erase(button);
}

void SimEvents::setFlags(std::uint64_t flags) {
  std::lock_guard lock(state_->mutex);
  state_->flags = flags;
}

void SimEvents::setEventCreationFails(bool fails) {
  std::lock_guard lock(state_->mutex);
  state_->eventCreationFails = fails;
}

void SimEvents::onPost(std::function<void(Desktop&, const PostedEvent&)> hook) {
  std::lock_guard lock(state_->mutex);
  // There is one hook at a time: a new one replaces the old, and an empty function switches it
  // off.
  state_->postHook = std::move(hook);
}

std::vector<PostedEvent> SimEvents::postedEvents() const {
  std::lock_guard lock(state_->mutex);
  return state_->posted;
}

void SimEvents::setPostLanding(PostLanding landing) {
  std::lock_guard lock(state_->mutex);
  state_->postLanding = landing;
}

std::optional<Point> SimEvents::pointerLocation() {
  double now = state_->clock.uptime();
  std::lock_guard lock(state_->mutex);
  // A delayed landing takes effect only when somebody asks. Posted at 10 with a delay of 0.5, it
  // still shows the old position at 10.4 and the new one from 10.5 on.
  if (auto& landing = state_->landingPointer; landing && !(now < landing->second)) {
    state_->pointer = landing->first;
    landing.reset();
  }
  if (state_->eventCreationFails) return std::nullopt;
  return state_->pointer;
}

std::uint32_t SimEvents::counterForEventType(std::int32_t, std::uint32_t type) {
  std::lock_guard lock(state_->mutex);
  if (type != event_type::anyInput) {
    auto it = state_->counters.find(type);
    return it == state_->counters.end() ? 0 : it->second;
  }
  std::uint32_t total = 0;
  for (auto& [unused, count] : state_->counters) total += count;
  return total;
}

double SimEvents::secondsSinceLastEventType(std::int32_t, std::uint32_t type) {
  double now = state_->clock.uptime();
  std::lock_guard lock(state_->mutex);
  // Keeps the latest time among the matching kinds; for anyInput, events at 500 and 502 asked
  // about at 503 give 1 second.
  std::optional<double> last;
  for (auto& [kind, at] : state_->lastEvent) {
    if (type == event_type::anyInput || kind == type) last = std::max(last.value_or(at), at);
  }
  // With no such event since boot, the platform answers the time since boot.
  return last ? now - *last : now;
}

bool SimEvents::buttonState(std::int32_t, std::uint32_t button) {
  std::lock_guard lock(state_->mutex);
  return state_->buttons.count(button) > 0;
}

std::uint64_t SimEvents::flagsState(std::int32_t) {
  std::lock_guard lock(state_->mutex);
  return state_->flags;
}

std::uint64_t SimEvents::pressedMouseButtons() {
  std::lock_guard lock(state_->mutex);
  std::uint64_t mask = 0;
  for (auto button : state_->buttons) {
    // Each button sets the bit of its number, so 0 and 2 give 1 + 4 = 5. Numbers from 64 up are
    // skipped because shifting that far is undefined.
    if (button < 64) mask |= std::uint64_t(1) << button;
  }
  // Buttons held by posted events count as pressed along with the user's own.
  for (auto button : state_->postedButtons) {
    if (button < 64) mask |= std::uint64_t(1) << button;
  }
  return mask;
}

bool SimEvents::isSecureEventInputEnabled() {
  std::lock_guard lock(state_->mutex);
  return state_->secureInput;
}

std::shared_ptr<EventSource> SimEvents::createSource(std::int32_t state) {
  return std::make_shared<SimEventSource>(state_, state);
}

void SimEvents::post(EventTap tap, const MouseEvent& event) {
  std::function<void(Desktop&, const PostedEvent&)> hook;
  std::function<void(Desktop&)> landed;
  PostedEvent posted{tap, event};
  double now = state_->clock.uptime();
  {
    std::lock_guard lock(state_->mutex);
    // In the message log too, so that writes, actions and posts read in one order.
    state_->logMessage("post", Element{}, {std::to_string(event.type)}, AXError::success);
    // A click is a left release posted directly after a left press at the same location. This must
    // be worked out before the push below, while back() is still the previous event.
    bool down = !state_->posted.empty() && state_->posted.back().event.type == event_type::leftMouseDown &&
                state_->posted.back().event.location == event.location;
    state_->posted.push_back(posted);
    const PostLanding& landing = state_->postLanding;
    // With an offset of (2, -1), an event at (40, 50) lands at (42, 49). The log keeps the
    // requested location, while the pointer and the click use this one.
    Point at{event.location.x + landing.offset.x, event.location.y + landing.offset.y};
    // Every mouse event that lands moves the pointer to where it lands.
    if (landing.drop) down = false;
    else if (landing.delay > 0) state_->landingPointer = std::pair{at, now + landing.delay};
    else {
      state_->pointer = at;
      state_->landingPointer.reset();
    }
    // The button changes at once even if the pointer's landing is delayed; a dropped event changes
    // neither.
    if (!landing.drop && event.type == event_type::leftMouseDown) state_->postedButtons.insert(mouse_button::left);
    if (!landing.drop && event.type == event_type::leftMouseUp) state_->postedButtons.erase(mouse_button::left);
    if (event.type == event_type::leftMouseUp && down) {
      std::uint64_t hit = state_->clickedElement(at);
      // A click hook on the element takes precedence over its AXPress hook. Whichever is found is
      // copied, because the maps may change once the lock is released.
      if (auto click = state_->clickHooks.find(hit); click != state_->clickHooks.end()) landed = click->second;
      else if (auto press = state_->actionHooks.find({hit, "AXPress"}); press != state_->actionHooks.end())
        landed = [press = press->second](Desktop& d) { press(d); };
    }
    hook = state_->postHook;
  }
  // The general hook runs before the effect of the click, so it sees the desktop as it was before
  // the element reacted.
  if (hook) hook(desktop(), posted);
  if (landed) landed(desktop());
}

}  // namespace platform::sim
