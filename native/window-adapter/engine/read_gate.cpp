#include "native/window-adapter/engine/read_gate.h"

namespace adapter {

bool ReadGate::advance(double seconds) {
  std::unique_lock lock(mutex_);
  ++epoch_;
  for (auto& [key, held] : unpublished_) held->drop();
  unpublished_.clear();
  if (!(seconds > 0)) return reading_ == 0;
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  return changed_.wait_until(lock, deadline, [this] { return reading_ == 0; });
}

}  // namespace adapter
