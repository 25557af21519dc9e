// Runs one operation to its end on a runtime that nothing else drives, and
// gives its value: for tests and other callers outside the runtime.
#pragma once

#include <optional>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

namespace runtime {

template <class T>
T run_to_end(asio::io_context& io, asio::awaitable<T> op) {
  std::optional<T> out;
  asio::co_spawn(
      io, [&out, op = std::move(op)]() mutable -> asio::awaitable<void> { out = co_await std::move(op); },
      asio::detached);
  io.restart();
  io.run();
  return std::move(*out);
}

inline void run_to_end(asio::io_context& io, asio::awaitable<void> op) {
  asio::co_spawn(io, std::move(op), asio::detached);
  io.restart();
  io.run();
}

}  // namespace runtime
