/*
 * Runs posted jobs from a locked queue, either on a pool of waiting threads or one by one when a
 * caller drains it. Both take a job under the lock and run it outside, so a job can post more
 * without deadlock.
 */
#include "native/window-adapter/engine/background.h"

namespace adapter {

ThreadPool::ThreadPool(unsigned threads) {
  for (unsigned i = 0; i < (threads ? threads : 1); ++i) threads_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void ThreadPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void ThreadPool::work() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping alone does not end a thread: it leaves once the queue is empty, so queued jobs
      // still run.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

void HeldBackground::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
}

std::size_t HeldBackground::drain() {
  std::size_t ran = 0;
  while (true) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return ran;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Joining first means that jobs this one posted before returning are counted too.
    std::thread(std::move(job)).join();
    ++ran;
  }
}

std::size_t HeldBackground::waiting() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

}  // namespace adapter
