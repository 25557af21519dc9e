// One write rule for the relay's streams: what the stream takes at once is
// written without a timer (most frames and lines fit the socket or pipe),
// and only what is left must go within the limit.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <span>
#include <system_error>

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/write.hpp>

#include "relay/runtime/within.h"

namespace runtime {

// Nothing wrong, the stream's error, or std::errc::timed_out at the limit.
template <class Stream, std::size_t N>
asio::awaitable<std::error_code> write_soon(Stream& stream, std::array<asio::const_buffer, N> parts,
                                            std::chrono::steady_clock::duration limit) {
  asio::error_code error;
  if (!stream.non_blocking()) stream.non_blocking(true, error);  // never block the runtime here
  std::size_t sent = error ? 0 : stream.write_some(parts, error);
  if (error && error != asio::error::would_block && error != asio::error::try_again) co_return error;
  bool left = false;
  for (auto& part : parts) {
    const std::size_t taken = std::min(sent, part.size());
    part += taken;
    sent -= taken;
    left = left || part.size() > 0;
  }
  if (!left) co_return std::error_code();
  // Each write offers all that is left: async_write would offer 64 KiB at a time.
  auto rest = [](Stream& stream, std::array<asio::const_buffer, N> parts) -> asio::awaitable<std::error_code> {
    for (std::size_t at = 0; at < N;) {
      auto [failed, count] = co_await stream.async_write_some(
          std::span<const asio::const_buffer>(parts.data() + at, N - at), use_tuple);
      if (failed) co_return failed;
      for (; at < N && count >= parts[at].size(); ++at) count -= parts[at].size();
      if (at < N) parts[at] += count;
    }
    co_return std::error_code();
  };
  auto done = co_await within(limit, rest(stream, parts));
  if (!done) co_return std::make_error_code(std::errc::timed_out);
  co_return *done;
}

}  // namespace runtime
