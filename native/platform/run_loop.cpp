/*
 * Runs queued jobs and due timers on the thread that calls run, runUntil or runPending, while
 * other threads add work under one mutex and wake the loop through a condition variable. Each pass
 * takes the queued jobs first, then the due timers, then returns or waits for the next fire date,
 * new work or a stop. Jobs and callbacks run with the mutex released, so they may call back into
 * the loop.
 */
#include "native/platform/run_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {

namespace {

// The longest real wait on a manual clock before looking again: others move it.
constexpr double kManualPoll = 0.005;
constexpr double kMinimumInterval = 0.0001;

}  // namespace

RunLoop::RunLoop(Clock& clock) : clock_(clock) {}

RunLoop::~RunLoop() = default;

void RunLoop::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Posted{0, std::move(job)});
  }
  wake_.notify_all();
}

TimerRef RunLoop::postAfter(double seconds, Job job) {
  return addTimer(seconds, false, [job = std::move(job)](Timer&) { job(); });
}

TimerRef RunLoop::addTimer(double interval, bool repeats, std::function<void(Timer&)> callback) {
  // Written as a negation so that a NaN interval is raised to the minimum too.
  if (!(interval >= kMinimumInterval)) interval = kMinimumInterval;
  auto timer = std::make_shared<Timer>(clock_.uptime() + interval, interval, repeats, std::move(callback));
  {
    std::lock_guard lock(mutex_);
    timers_.emplace(nextId_++, timer);
    ++timersAdded_;
  }
  wake_.notify_all();
  return timer;
}

SourceId RunLoop::addSource() {
  std::lock_guard lock(mutex_);
  // Timers and sources share one counter that starts at 1, which leaves 0 free to mark plain jobs.
  SourceId id = nextId_++;
  sources_.insert(id);
  return id;
}

bool RunLoop::signal(SourceId source, Job job) {
  {
    std::lock_guard lock(mutex_);
    // Checked under the same lock as the push, so a concurrent removeSource either makes this fail
    // or drops the new job.
    if (!sources_.count(source)) return false;
    jobs_.push_back(Posted{source, std::move(job)});
  }
  wake_.notify_all();
  return true;
}

void RunLoop::removeSource(SourceId source) {
  std::deque<Posted> dropped;  // destroyed outside the lock: their captures may post
  {
    std::lock_guard lock(mutex_);
    sources_.erase(source);
    auto kept = std::stable_partition(jobs_.begin(), jobs_.end(),
                                      [source](const Posted& posted) { return posted.source != source; });
    std::move(kept, jobs_.end(), std::back_inserter(dropped));
    jobs_.erase(kept, jobs_.end());
  }
}

bool RunLoop::hasSource(SourceId source) const {
  std::lock_guard lock(mutex_);
  return sources_.count(source) > 0;
}

bool RunLoop::runOneJob() {
  Job job;
  {
    std::lock_guard lock(mutex_);
    while (!jobs_.empty()) {
      Posted posted = std::move(jobs_.front());
      jobs_.pop_front();
      // A delivery whose source went away in the meantime is dropped.
      if (posted.source != 0 && !sources_.count(posted.source)) continue;
      job = std::move(posted.job);
      break;
    }
  }
  if (!job) return false;
  job();
  return true;
}

bool RunLoop::fireOneTimer(double now) {
  TimerRef due;
  {
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (!it->second->valid()) {
        it = timers_.erase(it);
        continue;
      }
      // The strict comparison lets the earlier-created timer go first when two fire dates are
      // equal.
      if (it->second->fireDate() <= now && (!due || it->second->fireDate() < due->fireDate())) due = it->second;
      ++it;
    }
  }
  if (!due) return false;
  double scheduled = due->fireDate();
  if (due->repeats()) {
    // Missed firings are skipped: the next fire date is the first one still ahead.
    double steps = std::floor((now - scheduled) / due->interval()) + 1;
    // With a fire date of 103, an interval of 1 and now at 106.2, steps is 3 + 1 and the next date
    // is 107. It is set before the callback, which therefore already sees the new date.
    due->fireDate_ = scheduled + steps * due->interval();
  } else {
    due->invalidate();
  }
  due->callback_(*due);
  return true;
}

std::optional<double> RunLoop::nextFireDate() const {
  std::lock_guard lock(mutex_);
  std::optional<double> next;
  for (auto& [id, timer] : timers_) {
    if (timer->valid() && (!next || timer->fireDate() < *next)) next = timer->fireDate();
  }
  return next;
}

std::size_t RunLoop::runPending() {
  std::size_t ran = 0;
  std::size_t queued;
  {
    std::lock_guard lock(mutex_);
    queued = jobs_.size();
  }
  // Only what was queued before this call: jobs posting jobs cannot starve the timers.
  for (std::size_t i = 0; i < queued && runOneJob(); ++i) ++ran;
  // Read once for the whole pass: a repeating timer moves beyond this moment when it fires, so the
  // loop below ends even if callbacks are slow.
  double now = clock_.uptime();
  while (fireOneTimer(now)) ++ran;
  return ran;
}

void RunLoop::runUntil(double uptime) {
  for (;;) {
    runPending();
    double now = clock_.uptime();
    std::unique_lock lock(mutex_);
    if (stopped_) {
      // Consumed here, so one stop ends one run and a later call starts afresh.
      stopped_ = false;
      return;
    }
    if (!jobs_.empty()) continue;
    // Noted before looking at the timers, so one added between that look and the wait changes the
    // count and ends the wait. The lock is released because nextFireDate takes the same
    // non-recursive mutex.
    const std::uint64_t seen = timersAdded_;
    lock.unlock();
    auto next = nextFireDate();
    if (now >= uptime && !(next && *next <= now)) return;
    // From 100 to 102.5 with a 1 s repeating timer, a manual clock stops at 101, 102 and then
    // 102.5.
    double target = std::min(uptime, next.value_or(uptime));
    if (clock_.manual()) {
      if (target > now) clock_.sleepFor(target - now);
      continue;
    }
    lock.lock();
    wake_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, target - now)),
                   [&] { return stopped_ || !jobs_.empty() || timersAdded_ != seen; });
  }
}

void RunLoop::runFor(double seconds) { runUntil(clock_.uptime() + seconds); }

void RunLoop::run() {
  for (;;) {
    runPending();
    double now = clock_.uptime();
    std::unique_lock lock(mutex_);
    // A timer set from another thread after this look ends the wait below.
    const std::uint64_t seen = timersAdded_;
    lock.unlock();
    auto next = nextFireDate();
    lock.lock();
    if (stopped_) {
      stopped_ = false;
      return;
    }
    if (!jobs_.empty()) continue;
    // With no timer the wait is cut into hours; waking without work just starts another pass.
    double wait = next ? std::max(0.0, *next - now) : 3600.0;
    if (clock_.manual()) wait = std::min(wait, kManualPoll);
    wake_.wait_for(lock, std::chrono::duration<double>(wait),
                   [&] { return stopped_ || !jobs_.empty() || timersAdded_ != seen; });
  }
}

void RunLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
}

std::size_t RunLoop::timerCount() const {
  std::lock_guard lock(mutex_);
  // Invalidated timers stay in the map until fireOneTimer next sweeps it, so they are filtered out
  // here.
  return std::count_if(timers_.begin(), timers_.end(), [](auto& entry) { return entry.second->valid(); });
}

std::size_t RunLoop::jobCount() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

}  // namespace platform
