// A condition wait that ends at a deadline in seconds of a Clock's uptime, so that code
// which waits runs on a manual clock in tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "native/platform/clock.h"

namespace platform {

// Waits on `condition`, with `lock` held, until `ready()` or until `clock` reaches
// `deadline`; answers ready(). A manual clock reaches the deadline only when someone
// moves it: the wait looks at it again each millisecond.
template <class Ready>
bool waitUntil(Clock& clock, std::unique_lock<std::mutex>& lock, std::condition_variable& condition, double deadline,
               Ready ready) {
  while (!ready()) {
    double left = deadline - clock.uptime();
    if (!(left > 0)) return false;
    if (clock.manual()) condition.wait_for(lock, std::chrono::milliseconds(1));
    else condition.wait_for(lock, std::chrono::duration<double>(left));
  }
  return true;
}

}  // namespace platform
