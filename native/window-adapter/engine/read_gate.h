// The read gate: decides what a background read begun earlier may still
// publish. Every read works under a permit stamped with the gate's epoch;
// advancing the epoch drops every held result and refuses older permits.
// Shared across threads; guarded by its own lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "native/platform/clock.h"

namespace adapter {

class ReadGate;

namespace gate_detail {
struct Unpublished {
  virtual ~Unpublished() = default;
  virtual void drop() = 0;
};
}  // namespace gate_detail

// The box of one unpublished result; made only by the gate.
template <typename T>
class Held : public gate_detail::Unpublished {
 public:
  void drop() override { value.reset(); }

 private:
  friend class ReadGate;
  std::optional<T> value;
};

class ReadGate : public std::enable_shared_from_this<ReadGate> {
 public:
  class Permit {
   public:
    std::uint64_t epoch() const { return epoch_; }
    bool isCurrent() const {
      std::lock_guard lock(gate_->mutex_);
      return gate_->epoch_ == epoch_;
    }

    // Runs `body` without the lock while this permit is current, counted as a
    // running read; nothing when the epoch has moved.
    template <typename F>
    auto run(F&& body) const -> std::optional<std::invoke_result_t<F>> {
      {
        std::lock_guard lock(gate_->mutex_);
        if (gate_->epoch_ != epoch_) return std::nullopt;
        ++gate_->reading_;
      }
      struct Done {
        ReadGate* gate;
        ~Done() {
          std::lock_guard lock(gate->mutex_);
          --gate->reading_;
          gate->changed_.notify_all();
        }
      } done{gate_.get()};
      return std::optional<std::invoke_result_t<F>>(body());
    }

    // Runs `body` under the lock, so the epoch cannot move meanwhile. Keep it short.
    template <typename F>
    auto ifCurrent(F&& body) const -> std::optional<std::invoke_result_t<F>> {
      std::lock_guard lock(gate_->mutex_);
      if (gate_->epoch_ != epoch_) return std::nullopt;
      return std::optional<std::invoke_result_t<F>>(body());
    }

    template <typename T>
    std::shared_ptr<Held<T>> hold(T value) const {
      std::lock_guard lock(gate_->mutex_);
      if (gate_->epoch_ != epoch_) return nullptr;
      auto held = std::shared_ptr<Held<T>>(new Held<T>());
      held->value = std::move(value);
      gate_->unpublished_[held.get()] = held;
      return held;
    }

    template <typename T, typename F>
    bool update(const std::shared_ptr<Held<T>>& held, F&& change) const {
      if (!held) return false;
      std::lock_guard lock(gate_->mutex_);
      if (gate_->epoch_ != epoch_ || !gate_->unpublished_.count(held.get()) || !held->value) return false;
      change(*held->value);
      return true;
    }

   private:
    friend class ReadGate;
    Permit(std::shared_ptr<ReadGate> gate, std::uint64_t epoch) : gate_(std::move(gate)), epoch_(epoch) {}
    std::shared_ptr<ReadGate> gate_;
    std::uint64_t epoch_;
  };

  // Waits for running reads on `clock`.
  static std::shared_ptr<ReadGate> make(platform::Clock& clock) {
    return std::shared_ptr<ReadGate>(new ReadGate(clock));
  }

  Permit permit() {
    std::lock_guard lock(mutex_);
    return Permit(shared_from_this(), epoch_);
  }

  // Publishes a held value at most once; nothing when an advance dropped it.
  template <typename T>
  std::optional<T> take(const std::shared_ptr<Held<T>>& held) {
    if (!held) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto found = unpublished_.find(held.get());
    if (found == unpublished_.end()) return std::nullopt;
    unpublished_.erase(found);
    std::optional<T> value = std::move(held->value);
    held->value.reset();
    return value;
  }

  // New epoch, every held result dropped, then a wait of at most `seconds` of
  // the gate's clock for running reads; answers whether none is running.
  bool advance(double seconds);

  std::uint64_t epoch() const {
    std::lock_guard lock(mutex_);
    return epoch_;
  }

 private:
  explicit ReadGate(platform::Clock& clock) : clock_(clock) {}
  platform::Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t epoch_ = 0;
  int reading_ = 0;
  std::unordered_map<gate_detail::Unpublished*, std::shared_ptr<gate_detail::Unpublished>> unpublished_;
};

}  // namespace adapter
