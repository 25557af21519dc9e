// Small pure decisions over an element's facts: is it a control, a text, a password
// field or only structure, and what name, value and state does a control show.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "native/platform/value.h"
#include "native/window-adapter/ax/facts.h"
#include "native/window-adapter/wire/controls.h"
#include "native/window-adapter/wire/rect.h"

namespace adapter {

// The verdict on one element.
struct Classified {
  bool control = false;       // reported as a control
  std::vector<Found> found;   // how it was recognised
  bool text = false;          // a source of a text line
  bool field = false;         // takes a typed value
  bool descend = false;       // its children are read

  bool operator==(const Classified&) const = default;
};

// A password field: subrole or role "AXSecureTextField".
bool isProtected(const Facts& facts);
// The role is present and none of those that carry a value or hide one.
bool readsWithoutSubrole(const std::optional<std::string>& role);
Classified classify(const Facts& facts);
// The text unchanged, or absent when it is absent or only white space and line ends.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text);
std::optional<std::string> controlName(const Facts& facts);
std::optional<std::string> shownValue(const Facts& facts, bool field);
std::optional<bool> expandedState(const Facts& facts);
std::optional<bool> selectedState(const Facts& facts, bool inMenu);
ControlState controlState(const Facts& facts, std::optional<bool> offscreen, bool inMenu);
// Off-screen when the frame is empty or does not overlap the clip with some area
// (touching along an edge is not overlapping); absent when either is unknown.
std::optional<bool> isOffscreen(const std::optional<platform::RectF>& frame,
                                const std::optional<platform::RectF>& clip);
// The visible part of the frame in window coordinates, rounded.
std::optional<Rect> drawnBounds(const std::optional<platform::RectF>& frame,
                                const std::optional<platform::RectF>& clip, platform::Point origin);

}  // namespace adapter
