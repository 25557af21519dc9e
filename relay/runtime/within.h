// A time limit around one operation. The operation is cancelled and awaited
// when the limit strikes first, so it must honour cancellation and not throw.
#pragma once

#include <chrono>
#include <optional>
#include <variant>

#include <asio/experimental/as_tuple.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "relay/runtime/waker.h"

namespace runtime {

inline asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration limit) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor, limit);
  co_await timer.async_wait(use_tuple);
}

inline asio::awaitable<void> sleep_until(std::chrono::steady_clock::time_point deadline) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor, deadline);
  co_await timer.async_wait(use_tuple);
}

namespace detail {

// `||` flattens a variant result into its own variant; a box keeps the
// operation's value whole whatever its type.
template <class T>
struct Boxed {
  T value;
};

template <class T>
asio::awaitable<Boxed<T>> boxed(asio::awaitable<T> op) {
  T value = co_await std::move(op);
  co_return Boxed<T>{std::move(value)};
}

}  // namespace detail

// The operation's value, or nothing when `deadline` came first.
template <class T>
asio::awaitable<std::optional<T>> until(std::chrono::steady_clock::time_point deadline, asio::awaitable<T> op) {
  using namespace asio::experimental::awaitable_operators;
  auto result = co_await (detail::boxed(std::move(op)) || sleep_until(deadline));
  if (result.index() == 0) co_return std::optional<T>(std::move(std::get<0>(result).value));
  co_return std::nullopt;
}

// True when the operation finished before `deadline`.
inline asio::awaitable<bool> until(std::chrono::steady_clock::time_point deadline, asio::awaitable<void> op) {
  using namespace asio::experimental::awaitable_operators;
  auto result = co_await (std::move(op) || sleep_until(deadline));
  co_return result.index() == 0;
}

// The same with a limit counted from now.
template <class T>
asio::awaitable<std::optional<T>> within(std::chrono::steady_clock::duration limit, asio::awaitable<T> op) {
  return until(std::chrono::steady_clock::now() + limit, std::move(op));
}

inline asio::awaitable<bool> within(std::chrono::steady_clock::duration limit, asio::awaitable<void> op) {
  return until(std::chrono::steady_clock::now() + limit, std::move(op));
}

}  // namespace runtime
