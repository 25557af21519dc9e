// The simulated desktop's events: the pointer, the HID counters, buttons and flags,
// secure input, and a log of every posted event.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "native/platform/events.h"
#include "native/platform/sim/part.h"

namespace platform::sim {

struct PostedEvent {
  EventTap tap = EventTap::hid;
  MouseEvent event;
};

// How the adapter's posted events land: dropped, they are logged and do nothing else;
// otherwise the pointer and a click land `offset` from each event's point, the pointer
// only `delay` seconds of the clock after the post.
struct PostLanding {
  double delay = 0;
  Point offset{0, 0};
  bool drop = false;
};

class SimEvents : public Events, protected virtual DesktopPart {
 public:
  void setSecureInput(bool on);
  void setPointer(std::optional<Point> location);  // nothing: no event can be created
  // The user did something: counts one event of `type` now and, for mouse moves, moves the pointer.
  void input(std::uint32_t type, std::optional<Point> location = std::nullopt);
  void setButton(std::uint32_t button, bool down);
  void setFlags(std::uint64_t flags);
  void setEventCreationFails(bool fails);
  // Runs `hook` (outside the lock) after each posted event is logged: a click may open a
  // menu, for instance. Posted events move the pointer but are not user input: the HID
  // counters count only input().
  void onPost(std::function<void(Desktop&, const PostedEvent&)> hook);
  std::vector<PostedEvent> postedEvents() const;
  // From now on; by default every event lands at once where it was posted.
  void setPostLanding(PostLanding landing);
  // A posted down and up at one point land on the top window there: the deepest
  // element under the point runs its click hook, else its AXPress hook.
  void onClick(const Element& element, std::function<void(Desktop&)> hook);
  // How the app answers an AXFrontmost write: in front after `delay` seconds of the
  // clock, or never (nothing). By default at once.
  void setActivation(pid_t pid, std::optional<double> delay);

  std::optional<Point> pointerLocation() override;
  std::uint32_t counterForEventType(std::int32_t state, std::uint32_t type) override;
  double secondsSinceLastEventType(std::int32_t state, std::uint32_t type) override;
  bool buttonState(std::int32_t state, std::uint32_t button) override;
  std::uint64_t flagsState(std::int32_t state) override;
  std::uint64_t pressedMouseButtons() override;
  bool isSecureEventInputEnabled() override;
  std::shared_ptr<EventSource> createSource(std::int32_t state) override;
  void post(EventTap tap, const MouseEvent& event) override;
};

}  // namespace platform::sim
