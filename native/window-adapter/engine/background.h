// Where discovery's surveys, passes and app scans run: off the main thread,
// several at once. Each job runs on a thread of its own choosing, so it opens
// its own accessibility budget.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace adapter {

class Background {
 public:
  virtual ~Background() = default;
  // Thread-safe; a job may post further jobs.
  virtual void post(std::function<void()> job) = 0;
};

// A fixed pool of threads of utility quality; jobs run in no fixed order.
class ThreadPool final : public Background {
 public:
  explicit ThreadPool(unsigned threads);
  ~ThreadPool() override;
  void post(std::function<void()> job) override;

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// For tests: jobs wait until `drain` runs them, each on a fresh thread in turn,
// so a test decides when background work happens and sees it finish.
class HeldBackground final : public Background {
 public:
  void post(std::function<void()> job) override;
  // Runs the jobs posted so far and those they post; answers how many ran.
  std::size_t drain();
  std::size_t waiting() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace adapter
