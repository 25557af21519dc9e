// Input events: the HID system's counters and timings, button and modifier state, the
// pointer location, secure keyboard entry (Carbon), and posting mouse events (CGEvent).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "native/platform/value.h"

namespace platform {

// CGEventSourceStateID.
namespace event_source_state {
inline constexpr std::int32_t privateState = -1;
inline constexpr std::int32_t combinedSession = 0;
inline constexpr std::int32_t hidSystem = 1;
}  // namespace event_source_state

// CGEventType values.
namespace event_type {
inline constexpr std::uint32_t null = 0, leftMouseDown = 1, leftMouseUp = 2, rightMouseDown = 3, rightMouseUp = 4,
                               mouseMoved = 5, leftMouseDragged = 6, rightMouseDragged = 7, keyDown = 10,
                               keyUp = 11, flagsChanged = 12, scrollWheel = 22, tabletPointer = 23,
                               tabletProximity = 24, otherMouseDown = 25, otherMouseUp = 26,
                               otherMouseDragged = 27;
// kCGAnyInputEventType.
inline constexpr std::uint32_t anyInput = 0xFFFFFFFFu;
}  // namespace event_type

// CGEventTapLocation.
enum class EventTap : std::uint32_t { hid = 0, session = 1, annotatedSession = 2 };

// CGMouseButton.
namespace mouse_button {
inline constexpr std::uint32_t left = 0, right = 1, center = 2;
}

// One mouse event as created by an event source (CGEventCreateMouseEvent).
struct MouseEvent {
  std::uint32_t type = event_type::mouseMoved;
  Point location;
  std::uint32_t button = mouse_button::left;
  std::int64_t clickState = 0;  // kCGMouseEventClickState (field 1)
  std::int32_t sourceState = event_source_state::privateState;
  bool operator==(const MouseEvent&) const = default;
};

// A CGEventSource.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // CGEventSourceSetLocalEventsSuppressionInterval.
  virtual void setLocalEventsSuppressionInterval(double seconds) = 0;
  // CGEventSourceSetLocalEventsFilterDuringSuppressionState.
  virtual void setLocalEventsFilterDuringSuppressionState(std::uint32_t filter, std::uint32_t state) = 0;
  // CGEventCreateMouseEvent; nothing when the event cannot be made.
  virtual std::optional<MouseEvent> createMouseEvent(std::uint32_t type, Point location, std::uint32_t button) = 0;
};

class Events {
 public:
  virtual ~Events() = default;
  // CGEventCreate(NULL) + CGEventGetLocation: nothing when no event can be created.
  virtual std::optional<Point> pointerLocation() = 0;
  // CGEventSourceCounterForEventType.
  virtual std::uint32_t counterForEventType(std::int32_t state, std::uint32_t type) = 0;
  // CGEventSourceSecondsSinceLastEventType.
  virtual double secondsSinceLastEventType(std::int32_t state, std::uint32_t type) = 0;
  // CGEventSourceButtonState.
  virtual bool buttonState(std::int32_t state, std::uint32_t button) = 0;
  // CGEventSourceFlagsState (CGEventFlags).
  virtual std::uint64_t flagsState(std::int32_t state) = 0;
  // NSEvent pressedMouseButtons: bit b set while button b is down.
  virtual std::uint64_t pressedMouseButtons() = 0;
  // IsSecureEventInputEnabled.
  virtual bool isSecureEventInputEnabled() = 0;
  // CGEventSourceCreate; nullptr on failure.
  virtual std::shared_ptr<EventSource> createSource(std::int32_t state) = 0;
  // CGEventPost.
  virtual void post(EventTap tap, const MouseEvent& event) = 0;
};

}  // namespace platform
