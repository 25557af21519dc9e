#include "native/window-adapter/engine/read_gate.h"

#include "native/platform/deadline_wait.h"

namespace adapter {

bool ReadGate::advance(double seconds) {
  std::unique_lock lock(mutex_);
  ++epoch_;
  for (auto& [key, held] : unpublished_) held->drop();
  unpublished_.clear();
  if (!(seconds > 0)) return reading_ == 0;
  return platform::waitUntil(clock_, lock, changed_, clock_.uptime() + seconds, [this] { return reading_ == 0; });
}

}  // namespace adapter
