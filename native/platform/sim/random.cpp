/*
 * Fills buffers from a generator whose state lives in the shared desktop state, so the bytes
 * depend on the seed and on the earlier fills.
 */
#include "native/platform/sim/random.h"
#include "native/platform/sim/state.h"

namespace platform::sim {

namespace {

std::uint64_t nextRandom(std::uint64_t& state) {
  // splitmix64: deterministic per seed.
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

void SimRandom::setRandomFails(bool fails) {
  std::lock_guard lock(state_->mutex);
  state_->randomFails = fails;
}

bool SimRandom::fill(std::span<std::uint8_t> bytes) {
  std::lock_guard lock(state_->mutex);
  if (state_->randomFails) return false;
  // Takes one word per eight bytes, lowest byte first. Ten bytes use two words, and the six spare
  // bytes are discarded.
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    std::uint64_t word = nextRandom(state_->random);
    for (std::size_t k = 0; k < 8 && i + k < bytes.size(); ++k) bytes[i + k] = std::uint8_t(word >> (8 * k));
  }
  return true;
}

}  // namespace platform::sim
