// Random bytes (SecRandomCopyBytes): the system's secure generator, or a stand-in.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

class Random {
 public:
  virtual ~Random() = default;
  // Fills `bytes`; false when the source fails (the bytes are then unspecified).
  virtual bool fill(std::span<std::uint8_t> bytes) = 0;
};

// getrandom(2), retried on EINTR and short reads.
class SystemRandom final : public Random {
 public:
  bool fill(std::span<std::uint8_t> bytes) override;
};

Random& systemRandom();

}  // namespace platform
