// The base every part of the simulated desktop shares: one state behind one lock, held
// once by the desktop (a virtual base), so that each interface lives in a class of its own.
#pragma once

#include <memory>

namespace platform::sim {

struct State;
class Desktop;

class DesktopPart {
 protected:
  DesktopPart() = default;
  ~DesktopPart() = default;

  // For the hooks that tests hand the desktop.
  Desktop& desktop() const;

  std::shared_ptr<State> state_;
};

}  // namespace platform::sim
