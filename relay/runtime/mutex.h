// A FIFO asynchronous mutex for the relay's single-threaded runtime.
#pragma once

#include <list>
#include <optional>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "relay/runtime/waker.h"

namespace runtime {

class Mutex {
 public:
  // Owns the lock while it lives (when it holds it at all: a lock() that was
  // cancelled gives an empty guard).
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        unlock();
        mutex_ = std::exchange(other.mutex_, nullptr);
      }
      return *this;
    }
    ~Guard() { unlock(); }
    explicit operator bool() const { return mutex_ != nullptr; }
    void unlock() {
      if (auto* m = std::exchange(mutex_, nullptr)) m->release();
    }

   private:
    friend class Mutex;
    explicit Guard(Mutex* mutex) : mutex_(mutex) {}
    Mutex* mutex_ = nullptr;
  };

  explicit Mutex(asio::any_io_executor executor) : executor_(std::move(executor)) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  bool locked() const { return locked_; }

  std::optional<Guard> try_lock() {
    if (locked_ || !queue_.empty()) return std::nullopt;
    locked_ = true;
    return Guard(this);
  }

  // Waits for the lock in arrival order. Gives an empty guard when cancelled.
  asio::awaitable<Guard> lock() {
    if (!locked_ && queue_.empty()) {
      locked_ = true;
      co_return Guard(this);
    }
    asio::steady_timer timer(executor_, std::chrono::steady_clock::time_point::max());
    auto entry = queue_.insert(queue_.end(), Waiter{&timer, false});
    co_await timer.async_wait(use_tuple);
    bool granted = entry->granted;
    queue_.erase(entry);
    auto state = co_await asio::this_coro::cancellation_state;
    if (stopped(state)) {
      if (granted) release();  // handed over as we were cancelled: pass it on
      co_return Guard();
    }
    co_return Guard(this);
  }

 private:
  struct Waiter {
    asio::steady_timer* timer;
    bool granted;
  };

  void release() {
    for (auto& waiter : queue_) {
      if (!waiter.granted) {
        waiter.granted = true;  // the lock passes straight to the next in line
        waiter.timer->cancel();
        return;
      }
    }
    locked_ = false;
  }

  asio::any_io_executor executor_;
  bool locked_ = false;
  std::list<Waiter> queue_;
};

}  // namespace runtime
