// One write rule for the relay's streams: what the stream takes at once is
// written without a timer (most frames and lines fit the socket or pipe),
// and only what is left must go within the limit.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <system_error>

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/write.hpp>

#include "relay/runtime/within.h"

namespace runtime {

// Advances `parts` past `n` bytes; whether anything is left of them.
template <std::size_t N>
bool consume(std::array<asio::const_buffer, N>& parts, std::size_t n) {
  bool left = false;
  for (auto& part : parts) {
    const std::size_t taken = std::min(n, part.size());
    part += taken;
    n -= taken;
    left = left || part.size() > 0;
  }
  return left;
}

// What the stream takes of `parts` without waiting. `error` is set when the
// write failed, not when the stream was only full.
template <class Stream, std::size_t N>
std::size_t write_now(Stream& stream, const std::array<asio::const_buffer, N>& parts, asio::error_code& error) {
  error.clear();
  if (!stream.non_blocking()) stream.non_blocking(true, error);  // never block the runtime here
  if (error) return 0;
  const std::size_t sent = stream.write_some(parts, error);
  if (error == asio::error::would_block || error == asio::error::try_again) error.clear();
  return error ? 0 : sent;
}

// Nothing wrong, the stream's error, or std::errc::timed_out at the limit.
template <class Stream, std::size_t N>
asio::awaitable<std::error_code> write_soon(Stream& stream, std::array<asio::const_buffer, N> parts,
                                            std::chrono::steady_clock::duration limit) {
  asio::error_code error;
  const std::size_t sent = write_now(stream, parts, error);
  if (error) co_return error;
  if (!consume(parts, sent)) co_return std::error_code();
  // Each write offers all that is left: async_write would offer 64 KiB at a time.
  auto rest = [](Stream& stream, std::array<asio::const_buffer, N> parts) -> asio::awaitable<std::error_code> {
    for (;;) {
      auto [failed, count] = co_await stream.async_write_some(parts, use_tuple);
      if (failed) co_return failed;
      if (!consume(parts, count)) co_return std::error_code();
    }
  };
  auto done = co_await within(limit, rest(stream, parts));
  if (!done) co_return std::make_error_code(std::errc::timed_out);
  co_return *done;
}

}  // namespace runtime
