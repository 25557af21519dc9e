// A counting semaphore whose waits end at a deadline in seconds of a Clock's uptime: the
// deadline waits of picture capture and recognition.
#pragma once

#include <condition_variable>
#include <mutex>

#include "native/platform/clock.h"

namespace platform {

class Semaphore {
 public:
  // Thread-safe; wakes one waiter.
  void signal();
  // True when a signal was taken before `deadline`; false once the clock reaches it.
  // On a manual clock a wait that would block gives other threads a short real grace
  // (kManualGrace) to signal, then moves the clock to the deadline and fails.
  bool waitUntil(Clock& clock, double deadline);

  static constexpr double kManualGrace = 0.05;

 private:
  std::mutex mutex_;
  std::condition_variable signalled_;
  long count_ = 0;
};

}  // namespace platform
