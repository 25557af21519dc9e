#include "native/platform/semaphore.h"

#include <chrono>

namespace platform {

void Semaphore::signal() {
  {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  signalled_.notify_one();
}

bool Semaphore::waitUntil(Clock& clock, double deadline) {
  std::unique_lock lock(mutex_);
  auto take = [&] {
    if (count_ == 0) return false;
    --count_;
    return true;
  };
  if (take()) return true;
  if (clock.manual()) {
    signalled_.wait_for(lock, std::chrono::duration<double>(kManualGrace), [&] { return count_ > 0; });
    if (take()) return true;
    double now = clock.uptime();
    lock.unlock();
    if (deadline > now) clock.sleepFor(deadline - now);
    return false;
  }
  for (;;) {
    double left = deadline - clock.uptime();
    if (!(left > 0)) return take();
    signalled_.wait_for(lock, std::chrono::duration<double>(left), [&] { return count_ > 0; });
    if (take()) return true;
  }
}

}  // namespace platform
