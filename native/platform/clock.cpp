#include "native/platform/clock.h"

#include <cmath>
#include <ctime>
#include <thread>

namespace platform {

namespace {

double seconds(clockid_t id) {
  timespec now{};
  clock_gettime(id, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

double SystemClock::uptime() { return seconds(CLOCK_MONOTONIC); }

double SystemClock::wallSeconds() { return seconds(CLOCK_REALTIME); }

void SystemClock::sleepFor(double amount) {
  if (!(amount > 0)) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(std::min(amount, 1e7)));
}

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

ManualClock::ManualClock(double uptime, double wallSeconds) : uptime_(uptime), wall_(wallSeconds) {}

double ManualClock::uptime() {
  std::lock_guard lock(mutex_);
  return uptime_;
}

double ManualClock::wallSeconds() {
  std::lock_guard lock(mutex_);
  return wall_;
}

void ManualClock::advance(double amount) {
  if (!(amount > 0)) return;
  std::lock_guard lock(mutex_);
  uptime_ += amount;
  wall_ += amount;
}

void ManualClock::setUptime(double uptime) {
  std::lock_guard lock(mutex_);
  wall_ += uptime - uptime_;
  uptime_ = uptime;
}

void ManualClock::setWallSeconds(double wallSeconds) {
  std::lock_guard lock(mutex_);
  wall_ = wallSeconds;
}

}  // namespace platform
