// A bounded FIFO queue that drains before it reports its close.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include <asio/awaitable.hpp>

#include "relay/runtime/waker.h"

namespace runtime {

template <class T>
class Queue {
 public:
  Queue(asio::any_io_executor executor, std::size_t capacity)
      : not_empty_(executor), not_full_(executor), capacity_(capacity ? capacity : 1) {}

  std::size_t size() const { return items_.size(); }
  bool closed() const { return closed_; }

  // A consumer that may take an item at once, in place of its queueing, when
  // nothing is queued ahead of it: `at_once` gives true when it took the
  // whole item, false to queue it (possibly cut down to what is left of it).
  // Empty: every item is queued.
  void take_at_once(std::function<bool(T&)> at_once) { at_once_ = std::move(at_once); }

  // False when the queue is closed or full.
  bool try_push(T item) {
    if (closed_ || items_.size() >= capacity_) return false;
    if (items_.empty() && at_once_ && at_once_(item)) return true;
    items_.push_back(std::move(item));
    not_empty_.notify_all();
    return true;
  }

  // Waits for room. False when the queue closed (or the caller was cancelled)
  // before the item went in.
  asio::awaitable<bool> push(T item) {
    while (!closed_ && items_.size() >= capacity_) {
      bool woken = co_await not_full_.wait();
      if (!woken) co_return false;
    }
    if (closed_) co_return false;
    if (items_.empty() && at_once_ && at_once_(item)) co_return true;
    items_.push_back(std::move(item));
    not_empty_.notify_all();
    co_return true;
  }

  std::optional<T> try_pop() {
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    not_full_.notify_all();
    return item;
  }

  // The next item; nothing only once the queue is closed and drained, or when
  // the caller was cancelled.
  asio::awaitable<std::optional<T>> pop() {
    while (items_.empty()) {
      if (closed_) co_return std::nullopt;
      bool woken = co_await not_empty_.wait();
      if (!woken) co_return std::nullopt;
    }
    co_return try_pop();
  }

  void close() {
    closed_ = true;
    not_empty_.notify_all();
    not_full_.notify_all();
  }

 private:
  Waker not_empty_;
  Waker not_full_;
  std::size_t capacity_;
  std::deque<T> items_;
  std::function<bool(T&)> at_once_;
  bool closed_ = false;
};

// A consumer that takes items at once while it has none in hand (`busy`
// false), registered with its queue for as long as it lives. `take(item)`
// gives true when it took the whole item, false to queue what is left of it.
template <class T>
class AtOnce {
 public:
  template <class Take>
  AtOnce(Queue<T>& queue, Take take) : queue_(queue) {
    queue.take_at_once([this, take = std::move(take)](T& item) mutable { return !busy && take(item); });
  }
  ~AtOnce() { queue_.take_at_once(nullptr); }
  AtOnce(const AtOnce&) = delete;
  AtOnce& operator=(const AtOnce&) = delete;

  bool busy = false;

 private:
  Queue<T>& queue_;
};

}  // namespace runtime
