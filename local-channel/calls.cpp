#include "local-channel/calls.h"

#include <vector>

#include <asio/async_result.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/execution_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace local_channel::calls {

namespace detail {

// A waiting coroutine's completion handler, held by its slot in place of a
// timer's, so that the answer resumes it at once.
struct Resume {
  virtual ~Resume() = default;
  virtual void dispatch() = 0;  // inline when on the handler's own thread
  virtual void post() = 0;
};

template <class Handler>
struct ResumeWith final : Resume {
  explicit ResumeWith(Handler h) : handler(std::move(h)) {}
  void dispatch() override { asio::dispatch(std::move(handler)); }
  void post() override { asio::post(std::move(handler)); }
  Handler handler;
};

class Waiters;

// One id's one-shot: the answer, or done without one.
struct Slot : std::enable_shared_from_this<Slot> {
  std::mutex mutex;
  std::optional<frame::Answer> answer;
  bool done = false;
  std::unique_ptr<Resume> resume;  // set only while a wait() is suspended
  Waiters* waiters = nullptr;      // the runtime's register of held handlers, while one is held

  template <class Handler>
  void hold(Handler handler);
  // Resumes the waiter, if any: at once, or posted (after a cancellation).
  void wake(std::unique_lock<std::mutex> lock, bool at_once);
  void deliver(std::optional<frame::Answer> value) {
    std::unique_lock lock(mutex);
    if (done) return;
    done = true;
    answer = std::move(value);
    wake(std::move(lock), true);
  }
};

// The held handlers of one runtime. They own their coroutines, so when the
// runtime shuts down they are destroyed with its other pending work, and a
// later answer finds no waiter to resume.
class Waiters : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;
  explicit Waiters(asio::execution_context& context) : service(context) {}

  void add(const std::shared_ptr<Slot>& slot) {
    std::lock_guard lock(mutex_);
    held_.push_back(slot);
  }
  void remove(const Slot* slot) {
    std::lock_guard lock(mutex_);
    std::erase_if(held_, [&](const std::weak_ptr<Slot>& s) { return s.expired() || s.lock().get() == slot; });
  }

 private:
  void shutdown() override {
    std::vector<std::weak_ptr<Slot>> held;
    {
      std::lock_guard lock(mutex_);
      held.swap(held_);
    }
    std::vector<std::unique_ptr<Resume>> dropped;  // destroyed outside every lock
    for (auto& weak : held)
      if (auto slot = weak.lock()) {
        std::lock_guard lock(slot->mutex);
        slot->waiters = nullptr;
        if (slot->resume) dropped.push_back(std::move(slot->resume));
      }
  }

  std::mutex mutex_;
  std::vector<std::weak_ptr<Slot>> held_;
};

asio::execution_context::id Waiters::id;

template <class Handler>
void Slot::hold(Handler handler) {
  auto cancel = asio::get_associated_cancellation_slot(handler);
  auto& register_ = asio::use_service<Waiters>(asio::query(asio::get_associated_executor(handler), asio::execution::context));
  std::unique_lock lock(mutex);
  if (done) {  // the answer came from another thread meanwhile
    lock.unlock();
    asio::post(std::move(handler));
    return;
  }
  resume = std::make_unique<ResumeWith<Handler>>(std::move(handler));
  waiters = &register_;
  lock.unlock();
  register_.add(shared_from_this());
  if (cancel.is_connected())
    cancel.assign([weak = weak_from_this()](asio::cancellation_type) {
      if (auto self = weak.lock()) self->wake(std::unique_lock(self->mutex), false);
    });
}

void Slot::wake(std::unique_lock<std::mutex> lock, bool at_once) {
  std::unique_ptr<Resume> waiter = std::move(resume);
  Waiters* from = std::exchange(waiters, nullptr);
  lock.unlock();
  if (!waiter) return;
  if (from) from->remove(this);
  if (at_once) waiter->dispatch();
  else waiter->post();
}

}  // namespace detail

asio::awaitable<std::optional<frame::Answer>> Receiver::wait() {
  auto slot = slot_;
  bool done = false;
  {
    std::lock_guard lock(slot->mutex);
    done = slot->done;
  }
  // The initiation holds a plain pointer (this frame keeps the slot): g++ 12
  // destroys an initiation's captured shared_ptr once too often.
  if (!done)
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [held = slot.get()](auto handler) { held->hold(std::move(handler)); }, asio::use_awaitable);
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
