/*
 * Cuts a byte stream into frames, each a four-byte length followed by its body. next() hands out
 * one body at a time and reads, through complete() and more(), only when the buffer lacks a whole
 * frame. A small body is a view into the buffer and a large one a view into large_, so the caller
 * must be done with it before calling next() again.
 */
#include "relay/device/frame_stream.h"

#include <cstring>
#include <vector>

#include <asio/read.hpp>

#include "local-channel/frame.h"
#include "relay/runtime/waker.h"
#include "relay/runtime/within.h"

namespace device {

namespace frame = local_channel::frame;

namespace {
// Least significant byte first: the bytes 5, 1, 0, 0 give 5 + 256 = 261.
std::size_t length_at(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return std::size_t(b[0]) | std::size_t(b[1]) << 8 | std::size_t(b[2]) << 16 | std::size_t(b[3]) << 24;
}
}  // namespace

asio::awaitable<bool> FrameStream::more() {
  if (end_ == buffer_.size()) {  // room at the back only after moving what is left to the front
    std::memmove(buffer_.data(), buffer_.data() + start_, have());
    end_ -= start_;
    start_ = 0;
  }
  auto [error, n] =
      co_await reader_.async_read_some(asio::buffer(buffer_.data() + end_, buffer_.size() - end_), runtime::use_tuple);
  if (error || n == 0) co_return false;
  end_ += n;
  co_return true;
}

asio::awaitable<bool> FrameStream::complete() {
  for (;;) {
    if (have() >= 4) {
      const std::size_t n = length_at(buffer_.data() + start_);
      if (n > frame::max_body) co_return false;
      if (4 + n <= have()) co_return true;
      if (4 + n > block) break;  // larger than the block: read into pieces
    }
    const bool got = co_await more();
    if (!got) co_return false;
  }
  // The body in pieces of at most 1 MiB, each made as its bytes arrive.
  const std::size_t n = length_at(buffer_.data() + start_);
  std::vector<std::string> pieces;
  // All that is buffered after the length belongs to this body, since 4 + n exceeds have(), so
  // emptying the buffer loses nothing of a later frame.
  pieces.emplace_back(buffer_.data() + start_ + 4, have() - 4);
  std::size_t filled = have() - 4;
  start_ = end_ = 0;
  while (filled < n) {
    // The last piece is cut to the remainder, so the read cannot take bytes of the following
    // frame.
    pieces.emplace_back(std::min(n - filled, frame::detail::piece_size), '\0');
    auto& piece = pieces.back();
    auto [error, got] = co_await asio::async_read(reader_, asio::buffer(piece.data(), piece.size()), runtime::use_tuple);
    if (error) co_return false;
    filled += got;
  }
  large_ = frame::detail::join(pieces, n);
  in_large_ = true;
  co_return true;
}

asio::awaitable<std::optional<std::string_view>> FrameStream::next() {
  release();
  in_large_ = false;
  if (have() == 0) {
    start_ = end_ = 0;
    const bool got = co_await more();  // the first byte of a frame is awaited without a limit
    if (!got) co_return std::nullopt;
  }
  if (have() < 4 || 4 + length_at(buffer_.data() + start_) > have()) {
    auto done = co_await runtime::within(frame::rest_limit, complete());
    if (!done || !*done) co_return std::nullopt;
  }
  if (in_large_) co_return std::string_view(large_);
  const std::size_t n = length_at(buffer_.data() + start_);
  // A frame found whole in the buffer has not been through complete(), so its length is checked
  // here too.
  if (n > frame::max_body) co_return std::nullopt;
  std::string_view body(buffer_.data() + start_ + 4, n);
  start_ += 4 + n;
  co_return body;
}

}  // namespace device
