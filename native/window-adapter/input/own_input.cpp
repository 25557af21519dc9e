/*
 * Turns the system's per-type event counters and seconds-since answers into kinds of input, and
 * keeps a running count of the user's inputs next to the pointer it expects. One sample runs in a
 * fixed order: the counters, then the held state, which needs the key moments just stored, then
 * the pointer, and last note, which folds the three into the count. Posting shares that lock: it
 * moves the expected pointer to its own target, so the following sample finds the pointer where it
 * should be.
 */
#include "native/window-adapter/input/own_input.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>

namespace adapter {

using platform::event_source_state::hidSystem;

std::uint32_t SystemEvents::count(std::uint32_t type) { return events_.counterForEventType(hidSystem, type); }

double SystemEvents::sinceLast(std::uint32_t type) { return events_.secondsSinceLastEventType(hidSystem, type); }

// Packs the buttons into a bit mask, so button 2 alone gives 4.
bool SystemEvents::held(bool keyDown) {
  std::uint64_t buttons = 0;
  for (std::uint32_t b = 0; b < 32; ++b)
    if (events_.buttonState(hidSystem, b)) buttons |= std::uint64_t{1} << b;
  return isHeld(buttons, events_.flagsState(hidSystem), keyDown);
}

// Makes all the events before it posts the first, so one that can't be created leaves nothing half
// sent, such as a press without its release.
bool SystemEvents::post(const EventList& list, platform::EventTap tap) {
  auto source = events_.createSource(platform::event_source_state::privateState);
  if (!source) return false;
  // Local mouse, keyboard and system-defined events stay permitted meanwhile.
  source->setLocalEventsSuppressionInterval(0);
  source->setLocalEventsFilterDuringSuppressionState(7, 0);
  source->setLocalEventsFilterDuringSuppressionState(7, 1);
  std::vector<platform::MouseEvent> made;
  for (const auto& [type, at] : list) {
    auto event = source->createMouseEvent(type, at, platform::mouse_button::left);
    if (!event) return false;
    if (type != platform::event_type::mouseMoved) event->clickState = 1;
    made.push_back(*event);
  }
  for (const auto& event : made) events_.post(tap, event);
  return true;
}

namespace {

using Types = std::vector<std::uint32_t>;

const Types kKeyboard{10};
const Types kPointer{1, 3, 25, 22, 6, 7, 27, 23};
// Type 11 must stay in a counted list: keyDown compares against its moment, and only counted types
// get one.
const Types kQuiet{2, 4, 26, 5, 11, 12, 24};
const Types kOther{8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 21, 28, 29, 30, 31};

}  // namespace

const Types& InputClock::keyboard() { return kKeyboard; }
const Types& InputClock::pointerTypes() { return kPointer; }
const Types& InputClock::quiet() { return kQuiet; }
const Types& InputClock::other() { return kOther; }
const Types& InputClock::counted() {
  static const Types all = [] {
    Types out;
    for (const Types* list : {&kKeyboard, &kPointer, &kQuiet, &kOther}) out.insert(out.end(), list->begin(), list->end());
    return out;
  }();
  return all;
}

std::vector<InputClock::Kind> InputClock::sampleWith(double now,
                                                     const std::function<std::uint32_t(std::uint32_t)>& counter,
                                                     const std::function<double(std::uint32_t)>& sinceLast,
                                                     const std::function<double()>& clock) {
  const bool first = counters.empty();
  std::vector<std::uint32_t> changed;
  for (std::uint32_t t : counted()) {
    bool moved = false;
    std::uint32_t c = counter(t);
    // Any difference counts, not just a rise, so a counter that wrapped to zero is still seen.
    if (auto old = counters.find(t); old != counters.end() && old->second != c) moved = true;
    counters[t] = c;
    const double before = clock ? clock() : now;
    double s = sinceLast(t);
    // The max keeps the reading's time from going negative if the clock steps back.
    const double after = clock ? std::max(before, clock()) : before;
    if (std::isfinite(s) && !(s < 0)) {
      // The event happened between `at` and `at` plus the reading's time.
      double at = before - s;
      // A last-event moment that moves by 5 ms or less is the same event.
      if (auto old = last.find(t); old != last.end() && at > old->second + lateOf(t) + 0.005) moved = true;
      if (first) latest = latest ? std::max(*latest, at) : at;
      last[t] = at;
      late[t] = after - before;
    } else if (moved) {
      // The counter shows an event but the answer gives no usable moment, so the sample's own time
      // stands in.
      latest = now;
    }
    if (moved) changed.push_back(t);
  }
  // Only changed types push latest forward here; small shifts in the other readings are stored but
  // don't count as input.
  for (std::uint32_t t : changed)
    if (auto at = last.find(t); at != last.end()) latest = latest ? std::max(*latest, at->second) : at->second;
  std::vector<Kind> kinds;
  auto any = [&](const Types& list) {
    for (std::uint32_t t : changed)
      for (std::uint32_t u : list)
        if (t == u) return true;
    return false;
  };
  if (any(kKeyboard)) kinds.push_back(Kind::keyboard);
  if (any(kPointer)) kinds.push_back(Kind::pointer);
  if (any(kQuiet)) kinds.push_back(Kind::quiet);
  if (any(kOther)) kinds.push_back(Kind::other);
  return kinds;
}

// Compares the newest key-down moment with the last key-up: 1000.5 against 0 is held, until a
// later release. Without a key-down moment the answer is false.
bool InputClock::keyDown() const {
  std::optional<double> down;
  for (std::uint32_t t : kKeyboard)
    if (auto at = last.find(t); at != last.end()) down = down ? std::max(*down, at->second) : at->second;
  if (!down) return false;
  auto up = last.find(keyUp);
  // Moments within 5 ms are one moment, as in a sample: types that never had an
  // event report the time since boot, read a few microseconds apart.
  return up == last.end() || *down > up->second + lateOf(keyUp) + 0.005;
}

double InputClock::lateOf(std::uint32_t type) const {
  auto it = late.find(type);
  return it == late.end() ? 0 : it->second;
}

bool isHeld(std::uint64_t buttons, std::uint64_t modifiers, bool keyDown) {
  // Shift, Control, Option, Command, Help, Fn; not Caps Lock, not the numeric pad.
  return buttons != 0 || keyDown || (modifiers & 0xDE0000u) != 0;
}

// Tests a square, not a circle: (1, 1) and (2, 2) are near. An absent point is near nothing.
bool near(const std::optional<platform::Point>& a, platform::Point b) {
  return a && std::abs(a->x - b.x) <= 1.0 && std::abs(a->y - b.y) <= 1.0;
}

// However many causes one call brings, the count grows by one.
bool LockInput::note(const std::vector<InputClock::Kind>& kinds, bool nowHeld,
                     const std::optional<platform::Point>& at, double moment) {
  bool moved = false;
  if (pointer) {
    if (!at) {
      moved = true;
    } else if (!near(pointer, *at)) {
      // The expected point stays put for moves within one point, so slow drift adds up: from x 10,
      // 10.6 is ignored, and 11.2 is still measured against 10 and counts.
      pointer = at;
      moved = true;
    }
  }
  bool flipped = nowHeld != held;
  bool grew = false;
  if (moved || flipped || !kinds.empty()) {
    if (inputs == UINT64_MAX) std::abort();  // the count never wraps
    ++inputs;
    // Replaces the event's own moment, as the sample stored it, with the time passed in.
    clock.latest = moment;
    grew = true;
  }
  held = nowHeld;
  return flipped || grew;
}

Activity LockInput::activity(double now) const { return Activity{held, Activity::idleSince(clock.latest, now), inputs}; }

OwnInput::Sampled OwnInput::sampleLock(EventSystem& system) {
  double now = system.now();
  auto kinds = lock.clock.sample(now, [&](std::uint32_t t) { return system.count(t); },
                                 [&](std::uint32_t t) { return system.sinceLast(t); }, [&] { return system.now(); });
  bool held = system.held(lock.clock.keyDown());
  // The pointer is read only when one is expected; note ignores it otherwise.
  std::optional<platform::Point> pointer = lock.pointer ? system.pointer() : std::nullopt;
  bool changed = lock.note(kinds, held, pointer, now);
  return {std::move(kinds), changed};
}

bool OwnInput::post(const EventList& events, EventSystem& system) {
  if (events.empty()) return false;
  platform::Point target = events.back().second;
  if (!system.post(events, postTap)) return false;
  // The next sample then sees no move of the pointer from this post.
  if (lock.pointer) lock.pointer = target;
  double deadline = system.now() + landWithin;
  for (;;) {
    auto at = system.pointer();
    // Landing means that the pointer has arrived and no session button is down any more.
    if (near(at, target) && !system.sessionButtonDown()) return true;
    // Running out of time still returns true, because the events are already posted.
    if (!(system.now() < deadline)) return true;
    system.wait(0.002);
  }
}

}  // namespace adapter
