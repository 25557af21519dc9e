// A watched value: every set() bumps a version; waiters learn of changes and
// of the close.
#pragma once

#include <cstdint>
#include <utility>

#include <asio/awaitable.hpp>

#include "relay/runtime/waker.h"

namespace runtime {

template <class T>
class Watch {
 public:
  Watch(asio::any_io_executor executor, T initial) : waker_(std::move(executor)), value_(std::move(initial)) {}

  const T& get() const { return value_; }
  std::uint64_t version() const { return version_; }
  bool closed() const { return closed_; }

  void set(T value) {
    value_ = std::move(value);
    ++version_;
    waker_.notify_all();
  }

  void close() {
    closed_ = true;
    waker_.notify_all();
  }

  // Waits until the version differs from `seen` or the watch closes. True
  // when there is a newer value (also after a close); false when closed with
  // nothing newer, or when the waiting coroutine was cancelled.
  asio::awaitable<bool> changed(std::uint64_t seen) {
    while (version_ == seen && !closed_) {
      bool woken = co_await waker_.wait();
      if (!woken) co_return false;
    }
    co_return version_ != seen;
  }

  // Waits until the value satisfies `accept`. False when closed first or cancelled.
  template <class Pred>
  asio::awaitable<bool> wait_for(Pred accept) {
    while (!accept(value_)) {
      if (closed_) co_return false;
      bool woken = co_await waker_.wait();
      if (!woken) co_return false;
    }
    co_return true;
  }

 private:
  Waker waker_;
  T value_;
  std::uint64_t version_ = 0;
  bool closed_ = false;
};

}  // namespace runtime
