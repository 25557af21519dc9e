// The user's own input as the adapter sees it, and the adapter's own pointer
// events. `InputClock` tells which kinds of input happened between two samples
// of the system's per-type counters; `LockInput` counts the user's inputs and
// remembers the pointer the adapter expects while a take is in force;
// `OwnInput` samples that lock and posts the adapter's mouse events. All of it
// reaches the system through `EventSystem`; `SystemEvents` is the live one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "native/platform/clock.h"
#include "native/platform/events.h"
#include "native/platform/value.h"
#include "native/window-adapter/input/click.h"
#include "native/window-adapter/wire/activity.h"

namespace adapter {

class EventSystem {
 public:
  virtual ~EventSystem() = default;
  virtual double now() = 0;  // seconds since boot
  virtual std::optional<platform::Point> pointer() = 0;
  virtual std::uint32_t count(std::uint32_t type) = 0;
  virtual double sinceLast(std::uint32_t type) = 0;
  virtual bool held(bool keyDown) = 0;
  virtual bool sessionButtonDown() = 0;
  // All the events or none.
  virtual bool post(const EventList& events, platform::EventTap tap) = 0;
  virtual void wait(double seconds) = 0;
};

// The live event system over the platform's events and clock.
class SystemEvents final : public EventSystem {
 public:
  SystemEvents(platform::Events& events, platform::Clock& clock) : events_(events), clock_(clock) {}
  double now() override { return clock_.uptime(); }
  std::optional<platform::Point> pointer() override { return events_.pointerLocation(); }
  std::uint32_t count(std::uint32_t type) override;
  double sinceLast(std::uint32_t type) override;
  bool held(bool keyDown) override;
  bool sessionButtonDown() override { return events_.pressedMouseButtons() != 0; }
  bool post(const EventList& events, platform::EventTap tap) override;
  void wait(double seconds) override { clock_.sleepFor(seconds < 0 ? 0 : seconds); }

 private:
  platform::Events& events_;
  platform::Clock& clock_;
};

struct InputClock {
  enum class Kind : std::uint8_t { keyboard, pointer, quiet, other };

  static const std::vector<std::uint32_t>& keyboard();
  static const std::vector<std::uint32_t>& pointerTypes();
  static const std::vector<std::uint32_t>& quiet();
  static const std::vector<std::uint32_t>& other();
  static const std::vector<std::uint32_t>& counted();  // the four lists joined, 1 to 31
  static constexpr std::uint32_t keyUp = 11;

  std::map<std::uint32_t, double> last;
  // How much later than `last` each moment may be: the time its reading took. A
  // thread paused between reading the clock and asking the system would
  // otherwise see one event move.
  std::map<std::uint32_t, double> late;
  std::map<std::uint32_t, std::uint32_t> counters;
  std::optional<double> latest;

  // The kinds that had input since the previous sample, in list order; the first
  // sample only learns. `clock`, when given, is read around each seconds-since
  // answer; without it every answer is taken at `now`.
  template <class Counter, class SinceLast>
  std::vector<Kind> sample(double now, const Counter& counter, const SinceLast& sinceLast,
                           const std::function<double()>& clock = {});
  bool keyDown() const;

 private:
  std::vector<Kind> sampleWith(double now, const std::function<std::uint32_t(std::uint32_t)>& counter,
                               const std::function<double(std::uint32_t)>& sinceLast,
                               const std::function<double()>& clock);
  double lateOf(std::uint32_t type) const;
};

template <class Counter, class SinceLast>
std::vector<InputClock::Kind> InputClock::sample(double now, const Counter& counter, const SinceLast& sinceLast,
                                                 const std::function<double()>& clock) {
  return sampleWith(now, counter, sinceLast, clock);
}

// A button, a key, or Shift, Control, Option, Command, Help or Fn.
bool isHeld(std::uint64_t buttons, std::uint64_t modifiers, bool keyDown);
// Within one point on each axis.
bool near(const std::optional<platform::Point>& a, platform::Point b);

struct LockInput {
  InputClock clock;
  std::uint64_t inputs = 0;
  bool held = false;
  std::optional<platform::Point> pointer;  // only while a take is in force

  // Counts one input for a moved pointer, a held flip or any kind; true when the
  // held state flipped or the count grew.
  bool note(const std::vector<InputClock::Kind>& kinds, bool held, const std::optional<platform::Point>& pointer,
            double at);
  Activity activity(double now) const;
};

struct OwnInput {
  static constexpr double landWithin = 0.5;
  static constexpr platform::EventTap postTap = platform::EventTap::session;

  LockInput lock;

  struct Sampled {
    std::vector<InputClock::Kind> kinds;
    bool changed = false;
  };
  Sampled sampleLock(EventSystem& system);
  // Posts the events and waits up to half a second for the pointer to land; false
  // only when nothing was posted.
  bool post(const EventList& events, EventSystem& system);
};

}  // namespace adapter
