// The simulated desktop's random bytes: deterministic per the scene's seed, and a fault.
#pragma once

#include "native/platform/random.h"
#include "native/platform/sim/part.h"

namespace platform::sim {

class SimRandom : public Random, protected virtual DesktopPart {
 public:
  void setRandomFails(bool fails);

  bool fill(std::span<std::uint8_t> bytes) override;
};

}  // namespace platform::sim
