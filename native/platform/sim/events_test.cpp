/*
 * Takes one desktop on a hand-moved clock through its event state: secure input, input counters
 * and ages, the pointer, a posted click and failing event creation. The steps share that desktop,
 * so later counts and times rest on the input made before them.
 */
#include "native/platform/sim/desktop.h"

#include <gtest/gtest.h>

namespace platform::sim {
namespace {

TEST(Desktop, SecureInputCountersPointerAndPostedEvents) {
  ManualClock clock(500.0);
  Desktop desktop(Scene::standard(), clock);
  EXPECT_FALSE(desktop.isSecureEventInputEnabled());
  desktop.setSecureInput(true);
  EXPECT_TRUE(desktop.isSecureEventInputEnabled());

  // With no key pressed yet, the age is the clock's whole reading, 500.
  EXPECT_DOUBLE_EQ(desktop.secondsSinceLastEventType(event_source_state::hidSystem, event_type::keyDown), 500.0);
  desktop.input(event_type::keyDown);
  clock.advance(2.0);
  desktop.input(event_type::mouseMoved, Point{5, 6});
  clock.advance(1.0);
  // The key fell at 500 and the move at 502; the clock now reads 503. That gives ages of 3 and 1,
  // and anyInput counts both while keyDown counts one.
  EXPECT_EQ(desktop.counterForEventType(event_source_state::hidSystem, event_type::keyDown), 1u);
  EXPECT_EQ(desktop.counterForEventType(event_source_state::hidSystem, event_type::anyInput), 2u);
  EXPECT_DOUBLE_EQ(desktop.secondsSinceLastEventType(event_source_state::hidSystem, event_type::keyDown), 3.0);
  EXPECT_DOUBLE_EQ(desktop.secondsSinceLastEventType(event_source_state::hidSystem, event_type::anyInput), 1.0);
  EXPECT_EQ(desktop.pointerLocation(), (Point{5, 6}));

  auto source = desktop.createSource(event_source_state::privateState);
  auto down = source->createMouseEvent(event_type::leftMouseDown, Point{40, 50}, mouse_button::left);
  ASSERT_TRUE(down);
  int hooked = 0;
  desktop.onPost([&](Desktop& d, const PostedEvent& posted) {
    hooked += posted.event.type == event_type::leftMouseDown;
    EXPECT_EQ(d.postedEvents().size(), 1u);  // logged before the hook runs
  });
  desktop.post(EventTap::hid, *down);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(desktop.counterForEventType(event_source_state::hidSystem, event_type::leftMouseDown), 0u);
  EXPECT_EQ(desktop.postedEvents().size(), 1u);
  EXPECT_EQ(desktop.postedEvents()[0].event.location, (Point{40, 50}));
  EXPECT_EQ(desktop.pointerLocation(), (Point{40, 50}));
  desktop.setEventCreationFails(true);
  EXPECT_FALSE(source->createMouseEvent(event_type::leftMouseUp, Point{40, 50}, mouse_button::left));
  // The same switch leaves the pointer without a location, though the post had just put it at (40,
  // 50).
  EXPECT_FALSE(desktop.pointerLocation());
}

}  // namespace
}  // namespace platform::sim
