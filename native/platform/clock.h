// Clocks: seconds of system uptime (monotonic) for budgets and deadlines, wall-clock
// seconds since 1970 for expiry times. Tests drive a ManualClock instead of the real one.
#pragma once

#include <atomic>
#include <mutex>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds of system uptime (ProcessInfo.systemUptime).
  virtual double uptime() = 0;
  // Seconds since 1970, fractional.
  virtual double wallSeconds() = 0;
  // Blocks the calling thread for `seconds` (a manual clock moves on instead).
  virtual void sleepFor(double seconds) = 0;
  // True when time passes only when someone moves the clock.
  virtual bool manual() const { return false; }
};

// The real clocks: CLOCK_MONOTONIC and CLOCK_REALTIME.
class SystemClock final : public Clock {
 public:
  double uptime() override;
  double wallSeconds() override;
  void sleepFor(double seconds) override;
};

// The process-wide real clock.
Clock& systemClock();

// A clock that moves only when told to; safe to read and move from any thread.
// sleepFor advances it, so code that sleeps runs instantly and deterministically.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(double uptime = 1000.0, double wallSeconds = 1.7e9);
  double uptime() override;
  double wallSeconds() override;
  void sleepFor(double seconds) override { advance(seconds); }
  bool manual() const override { return true; }

  // Moves both clocks forward by `seconds` (nothing for a negative or NaN amount).
  void advance(double seconds);
  // Sets the uptime; the wall clock moves by the same amount (backwards too).
  void setUptime(double uptime);
  // Sets the wall clock alone (it may lie before 1970).
  void setWallSeconds(double wallSeconds);

 private:
  std::mutex mutex_;
  double uptime_;
  double wall_;
};

}  // namespace platform
