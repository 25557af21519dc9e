#include "local-channel/calls.h"

#include <asio/dispatch.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace local_channel::calls {

namespace detail {

// One id's one-shot: the answer, or done without one.
struct Slot : std::enable_shared_from_this<Slot> {
  std::mutex mutex;
  std::optional<frame::Answer> answer;
  bool done = false;
  asio::steady_timer* waiter = nullptr;  // set only while a wait() is on its frame

  void deliver(std::optional<frame::Answer> value) {
    std::optional<asio::any_io_executor> wake;
    {
      std::lock_guard lock(mutex);
      if (done) return;
      done = true;
      answer = std::move(value);
      if (waiter) wake = waiter->get_executor();
    }
    // The timer is cancelled on its own runtime's thread: from another thread
    // a cancel could land before the wait has begun and be lost, and a timer
    // is not safe to touch from two threads. On that thread it runs at once.
    if (wake)
      asio::dispatch(*wake, [self = shared_from_this()] {
        std::lock_guard lock(self->mutex);
        if (self->waiter) self->waiter->cancel();
      });
  }
};

// Unregisters the waiting timer however the wait ends, also when its
// coroutine is destroyed unfinished together with its runtime.
struct Registration {
  Slot& slot;
  ~Registration() {
    std::lock_guard lock(slot.mutex);
    slot.waiter = nullptr;
  }
};

}  // namespace detail

asio::awaitable<std::optional<frame::Answer>> Receiver::wait() {
  auto slot = slot_;
  asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::steady_clock::time_point::max());
  detail::Registration registration{*slot};
  bool wait = false;
  {
    std::lock_guard lock(slot->mutex);
    wait = !slot->done;
    if (wait) slot->waiter = &timer;
  }
  if (wait) co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  std::lock_guard lock(slot->mutex);
  if (!slot->done) co_return std::nullopt;  // cancelled
  co_return std::exchange(slot->answer, std::nullopt);
}

Calls::~Calls() { close(); }

std::pair<std::uint64_t, Receiver> Calls::start() {
  const std::uint64_t id = next_.fetch_add(1) + 1;  // wraps to 0 after 2^64 - 1
  auto slot = std::make_shared<detail::Slot>();
  std::shared_ptr<detail::Slot> replaced;  // only after the counter wrapped
  bool closed = false;
  {
    std::lock_guard lock(mutex_);
    closed = closed_;
    if (!closed) replaced = std::exchange(table_[id], slot);
  }
  if (replaced) replaced->deliver(std::nullopt);
  if (closed) slot->deliver(std::nullopt);
  return {id, Receiver(slot)};
}

Pending Calls::pending() {
  auto [id, receiver] = start();
  return Pending(shared_from_this(), id, std::move(receiver));
}

std::shared_ptr<detail::Slot> Calls::take(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  if (closed_) return nullptr;
  auto it = table_.find(id);
  if (it == table_.end()) return nullptr;
  auto slot = std::move(it->second);
  table_.erase(it);
  return slot;
}

void Calls::finish(std::uint64_t id, frame::Answer answer) {
  if (auto slot = take(id)) slot->deliver(std::move(answer));
}

void Calls::forget(std::uint64_t id) {
  if (auto slot = take(id)) slot->deliver(std::nullopt);
}

void Calls::close() {
  std::map<std::uint64_t, std::shared_ptr<detail::Slot>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(table_);
  }
  for (auto& [id, slot] : dropped) slot->deliver(std::nullopt);
}

}  // namespace local_channel::calls
