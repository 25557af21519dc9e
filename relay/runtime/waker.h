// A set of suspended coroutines that one call wakes: the building block of the
// primitives below (Asio's experimental channel drops items on close and
// mishandles cancelled receives, so we do not use it).
#pragma once

#include <chrono>
#include <list>

#include <asio/any_io_executor.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace runtime {

// Completion token that gives (error_code, ...) as a tuple instead of throwing.
inline constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// True when the coroutine that owns `state` has been asked to stop (for
// instance as the loser of `||`). Read the state inline with
// `co_await asio::this_coro::cancellation_state`: once cancelled, awaiting
// another coroutine throws, so a cancelled wait must return at once.
inline bool stopped(const asio::cancellation_state& state) {
  return state.cancelled() != asio::cancellation_type::none;
}

class Waker {
 public:
  explicit Waker(asio::any_io_executor executor) : executor_(std::move(executor)) {}
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  // Suspends until notify_all() or until the awaiting coroutine is cancelled.
  // Gives false when it was cancelled: the caller must then return at once.
  asio::awaitable<bool> wait() {
    asio::steady_timer timer(executor_, std::chrono::steady_clock::time_point::max());
    auto entry = waiting_.insert(waiting_.end(), &timer);
    co_await timer.async_wait(use_tuple);
    waiting_.erase(entry);
    auto state = co_await asio::this_coro::cancellation_state;
    co_return !stopped(state);
  }

  void notify_all() {
    for (auto* timer : waiting_) timer->cancel();
  }

  bool idle() const { return waiting_.empty(); }
  const asio::any_io_executor& executor() const { return executor_; }

 private:
  asio::any_io_executor executor_;
  std::list<asio::steady_timer*> waiting_;
};

}  // namespace runtime
