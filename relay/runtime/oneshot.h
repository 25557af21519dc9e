// One value, given once, awaited by any number of coroutines.
#pragma once

#include <optional>
#include <utility>

#include <asio/awaitable.hpp>

#include "relay/runtime/waker.h"

namespace runtime {

template <class T>
class OneShot {
 public:
  explicit OneShot(asio::any_io_executor executor) : waker_(std::move(executor)) {}

  // False when a value was already given or the one-shot was closed.
  bool set(T value) {
    if (value_ || closed_) return false;
    value_.emplace(std::move(value));
    waker_.notify_all();
    return true;
  }

  void close() {
    closed_ = true;
    waker_.notify_all();
  }

  bool ready() const { return value_.has_value(); }
  const std::optional<T>& peek() const { return value_; }

  // The value (a copy, so that several may wait); nothing when closed without
  // one or when the caller was cancelled.
  asio::awaitable<std::optional<T>> wait() {
    while (!value_ && !closed_) {
      bool woken = co_await waker_.wait();
      if (!woken) co_return std::nullopt;
    }
    co_return value_;
  }

 private:
  Waker waker_;
  std::optional<T> value_;
  bool closed_ = false;
};

}  // namespace runtime
