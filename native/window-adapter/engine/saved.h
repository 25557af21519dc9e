// The take in force, as the engine sees it: present between a take and its
// put-back. Input delivery fills it; the engine only asks whether one is in
// force and drops a remembered press of a window it closes.
#pragma once

#include <optional>
#include <string>

#include "native/window-adapter/ax/ax.h"

namespace adapter {

struct Saved {
  struct Pressed {
    std::string subject;  // the window key of a pressed control that may have opened a menu
  };
  std::optional<Element> raisedFocus;
  std::optional<Pressed> pressed;
};

}  // namespace adapter
