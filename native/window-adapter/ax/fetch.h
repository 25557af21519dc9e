// The outcome of one accessibility read: a value, a gone element, or no answer.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <utility>

namespace adapter {

enum class FetchKind : std::uint8_t {
  ok,        // the app answered
  gone,      // the element no longer exists
  timedOut,  // no answer: budget spent, secure input seen, the app too slow, or any other failure
};

template <class T>
class Fetch {
 public:
  static Fetch ok(T value) { return Fetch(FetchKind::ok, std::move(value)); }
  static Fetch gone() { return Fetch(FetchKind::gone, std::nullopt); }
  static Fetch timedOut() { return Fetch(FetchKind::timedOut, std::nullopt); }

  FetchKind kind() const { return kind_; }
  bool isOk() const { return kind_ == FetchKind::ok; }
  bool isGone() const { return kind_ == FetchKind::gone; }
  bool isTimedOut() const { return kind_ == FetchKind::timedOut; }

  // Only for an ok outcome.
  const T& value() const& {
    assert(isOk());
    return *value_;
  }
  T& value() & {
    assert(isOk());
    return *value_;
  }
  T&& value() && {
    assert(isOk());
    return std::move(*value_);
  }

  // The same gone or no-answer outcome as a Fetch of another type.
  template <class U>
  Fetch<U> failure() const {
    return isGone() ? Fetch<U>::gone() : Fetch<U>::timedOut();
  }

  bool operator==(const Fetch&) const = default;

 private:
  Fetch(FetchKind kind, std::optional<T> value) : kind_(kind), value_(std::move(value)) {}

  FetchKind kind_;
  std::optional<T> value_;
};

}  // namespace adapter
