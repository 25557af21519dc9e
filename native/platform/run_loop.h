// The adapter's main run loop: a job queue, timers with run-loop semantics and observer
// sources, on an injectable clock.
//
// - post(job) may be called from any thread; jobs run on the loop's thread in order.
// - Timers fire on the loop's thread at or after their fire date. A repeating timer that
//   missed one or more firings fires once and is rescheduled for the next fire date still
//   ahead (missed firings are skipped, never caught up). A timer may be invalidated from
//   its own callback or from anywhere else; an invalidated timer never fires again.
// - A source is a delivery channel: signal(job) from any thread queues a job that runs on
//   the loop while the source is installed; removing the source drops its pending jobs.
// - With a manual clock, runUntil()/runFor() move the clock from fire date to fire date,
//   so tests step through timers without real waiting.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <optional>

#include "native/platform/clock.h"

namespace platform {

class RunLoop;

class Timer {
 public:
  // Stops the timer for good; safe from any thread, also inside its own callback.
  void invalidate() { valid_ = false; }
  bool valid() const { return valid_; }
  // The next uptime at which it fires.
  double fireDate() const { return fireDate_; }
  double interval() const { return interval_; }
  bool repeats() const { return repeats_; }

  Timer(double fireDate, double interval, bool repeats, std::function<void(Timer&)> callback)
      : fireDate_(fireDate), interval_(interval), repeats_(repeats), callback_(std::move(callback)) {}

 private:
  friend class RunLoop;
  std::atomic<bool> valid_{true};
  std::atomic<double> fireDate_;
  double interval_;
  bool repeats_;
  std::function<void(Timer&)> callback_;
};

using TimerRef = std::shared_ptr<Timer>;
using Job = std::function<void()>;
using SourceId = std::uint64_t;

class RunLoop {
 public:
  explicit RunLoop(Clock& clock = systemClock());
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  Clock& clock() { return clock_; }

  // Queues a job; thread-safe; wakes a waiting loop.
  void post(Job job);
  // Runs `job` once, `seconds` from now (a one-shot timer). Timers may be set from any
  // thread; a waiting loop wakes for them.
  TimerRef postAfter(double seconds, Job job);
  // A timer whose first firing is `interval` seconds from now (an interval below 0.0001
  // counts as 0.0001, like the platform's). The callback gets the timer itself.
  TimerRef addTimer(double interval, bool repeats, std::function<void(Timer&)> callback);

  // An installed source; signal() on it queues deliveries until it is removed.
  SourceId addSource();
  // Queues a delivery; false (and nothing queued) when the source is not installed.
  bool signal(SourceId source, Job job);
  // Takes the source off the loop and drops every delivery still pending for it.
  void removeSource(SourceId source);
  bool hasSource(SourceId source) const;

  // Runs every job queued so far and every timer due now; never waits. Returns how many
  // jobs and firings ran.
  std::size_t runPending();
  // Runs until the clock reaches `uptime`: real waiting on a real clock; a manual clock is
  // moved to each due fire date in turn and finally to `uptime`.
  void runUntil(double uptime);
  void runFor(double seconds);
  // Runs until stop(); a manual clock is never moved (others move it).
  void run();
  // Makes run() or runUntil() return (at once when called before them); thread-safe.
  void stop();

  // Timers still scheduled and jobs still queued (for tests).
  std::size_t timerCount() const;
  std::size_t jobCount() const;

 private:
  struct Posted {
    SourceId source;  // 0: a plain job
    Job job;
  };

  bool runOneJob();
  bool fireOneTimer(double now);
  std::optional<double> nextFireDate() const;

  Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Posted> jobs_;
  std::map<std::uint64_t, TimerRef> timers_;  // by creation order
  std::set<SourceId> sources_;
  std::uint64_t nextId_ = 1;
  std::uint64_t timersAdded_ = 0;  // ends a wait that began before a timer came from another thread
  bool stopped_ = false;
};

}  // namespace platform
