// The table of one connection's outstanding requests: it numbers requests from
// 1 and hands each reply to the caller waiting for its id. Unknown ids, repeated
// finishes and work on a closed table are silent no-ops.
//
//   auto calls = std::make_shared<Calls>();
//   Pending pending = calls->pending();          // id 1
//   ... send the request with pending.id() ...
//   std::optional<Answer> answer = co_await pending.wait();  // nothing: none will come
//
// The map sits under a mutex taken only to read or change it; waits happen on
// the relay's runtime thread, and an answer given there resumes its waiter at
// once, inside finish.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <asio/awaitable.hpp>

#include "local-channel/body.h"

namespace local_channel::calls {

namespace detail {
struct Slot;
}

// The receiving end of one id's answer: yields it once, or nothing when none will come.
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::Slot> slot) : slot_(std::move(slot)) {}
  // Nothing when the answer will not come (the entry was forgotten, the table
  // closed) or when the waiting coroutine was cancelled.
  asio::awaitable<std::optional<frame::Answer>> wait();

 private:
  std::shared_ptr<detail::Slot> slot_;
};

class Pending;

class Calls : public std::enable_shared_from_this<Calls> {
 public:
  Calls() = default;
  Calls(const Calls&) = delete;
  Calls& operator=(const Calls&) = delete;
  ~Calls();

  // A new id (1, 2, ...; wraps to 0 after 2^64 - 1; used up even when closed)
  // and the receiving end for its answer.
  std::pair<std::uint64_t, Receiver> start();
  // start() as a Pending that forgets its id when dropped. The table must be
  // owned by a shared_ptr.
  Pending pending();
  void finish(std::uint64_t id, frame::Answer answer);
  void forget(std::uint64_t id);
  void close();

 private:
  // Removes the id's waiter from the table; nothing when unknown or closed.
  std::shared_ptr<detail::Slot> take(std::uint64_t id);

  std::atomic<std::uint64_t> next_{0};
  std::mutex mutex_;
  bool closed_ = false;
  std::map<std::uint64_t, std::shared_ptr<detail::Slot>> table_;
};

class Pending {
 public:
  Pending(std::shared_ptr<Calls> table, std::uint64_t id, Receiver receiver)
      : table_(std::move(table)), id_(id), receiver_(std::move(receiver)) {}
  Pending(Pending&& other) noexcept = default;
  Pending& operator=(Pending&&) = delete;
  Pending(const Pending&) = delete;
  ~Pending() {
    if (table_) table_->forget(id_);
  }

  std::uint64_t id() const { return id_; }
  asio::awaitable<std::optional<frame::Answer>> wait() { return receiver_.wait(); }

 private:
  std::shared_ptr<Calls> table_;
  std::uint64_t id_;
  Receiver receiver_;
};

}  // namespace local_channel::calls
