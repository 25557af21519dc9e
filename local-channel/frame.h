// Length-prefixed frames on a byte stream: a 4-byte little-endian body length,
// then the body. A Reader takes frames off a readable stream, in large blocks;
// write_frame puts one on a writable stream. Both work on any Asio stream (a
// socket, a connection half, a descriptor) that honours per-operation
// cancellation, because a time limit cancels the operation it cuts short.
// After any failure the stream is out of step and not fit for further frames.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <asio/experimental/as_tuple.hpp>
#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "codec/length_prefix.h"
#include "posix/mapped.h"
#include "relay/runtime/within.h"
#include "relay/runtime/write_soon.h"

namespace local_channel::frame {

// Largest body write_frame sends, and the read limit for frames from the desktop app.
inline constexpr std::size_t max_body = 67'108'864;
// Largest welcome the handshake reads.
inline constexpr std::size_t max_welcome = 4'096;
// The rest of a frame once its first byte has arrived; a whole write.
inline constexpr std::chrono::seconds rest_limit{30};
inline constexpr std::chrono::seconds write_limit{30};

// An I/O failure: its kind, and the platform's error for Kind::other.
struct IoError {
  enum class Kind { other, timed_out, unexpected_eof, invalid_input };
  Kind kind = Kind::other;
  std::error_code code;

  static IoError of(std::error_code code);  // eof maps to unexpected_eof
  std::string text() const;                 // "timed out" for a timeout
};

class FrameError {
 public:
  enum class Case { Io, TooLarge, Malformed };

  static FrameError io(IoError error) { return FrameError(Case::Io, error, 0); }
  static FrameError too_large(std::uint64_t length) { return FrameError(Case::TooLarge, {}, length); }
  static FrameError malformed() { return FrameError(Case::Malformed, {}, 0); }

  Case kind() const { return case_; }
  const IoError& io_error() const { return io_; }  // for Case::Io
  std::uint64_t length() const { return length_; }  // for Case::TooLarge
  // The I/O error's own text, "a frame of {n} bytes" or "a malformed frame".
  std::string text() const;

 private:
  FrameError(Case c, IoError io, std::uint64_t length) : case_(c), io_(io), length_(length) {}
  Case case_;
  IoError io_;
  std::uint64_t length_;
};

// The stream ended cleanly before the first byte of a frame.
struct End {};

// Nothing when the frame was written.
using WriteResult = std::optional<IoError>;

// Frames off a stream, read in blocks of 64 KiB: a frame that arrived whole
// is handed over where it lies, with no further read and no timer to arm. The
// first byte of a frame is awaited without a time limit; the rest must come
// within `rest` (30 s unless the caller says otherwise). A body larger than
// the block is read straight into one mapping of its size, whose memory the
// system commits only as bytes arrive: an announced length costs nothing
// until its bytes come, and the body is neither copied nor joined.
template <class Stream>
class Reader {
 public:
  // A body, valid until the next call; a clean end before the first byte of a
  // frame; or Io (unexpected_eof inside a frame, timed_out) / TooLarge.
  using Next = std::variant<std::string_view, End, FrameError>;

  explicit Reader(Stream stream) : stream_(std::move(stream)) {}
  Stream& stream() { return stream_; }

  // The next frame whose body is at most `limit` bytes (inclusive).
  asio::awaitable<Next> next(std::size_t limit, std::chrono::steady_clock::duration rest = rest_limit) {
    release();
    if (have() == 0) {
      start_ = end_ = 0;
      auto error = co_await more();
      if (error == asio::error::eof) co_return End{};
      if (error) co_return FrameError::io(IoError::of(error));
    }
    if (have() < 4 || 4 + length() > have()) {
      auto done = co_await runtime::within(rest, complete(limit));
      if (!done) co_return FrameError::io(IoError{IoError::Kind::timed_out, {}});
      if (*done) co_return std::move(**done);
    }
    if (large_) co_return std::string_view(large_.data(), large_.size());
    const std::size_t n = length();
    if (n > limit) co_return FrameError::too_large(n);
    std::string_view body(buffer_.data() + start_ + 4, n);
    start_ += 4 + n;
    co_return body;
  }

  // Frees the memory of a large body once it has been used.
  void release() { large_.reset(); }

 private:
  static constexpr std::size_t block = 65536;

  std::size_t have() const { return end_ - start_; }
  std::size_t length() const { return codec::length_prefix::decode(buffer_.data() + start_); }

  // Reads at least one more byte into the block; eof when the stream ended.
  asio::awaitable<std::error_code> more() {
    if (end_ == buffer_.size()) {  // room at the back only after moving what is left to the front
      std::memmove(buffer_.data(), buffer_.data() + start_, have());
      end_ -= start_;
      start_ = 0;
    }
    auto [error, n] = co_await stream_.async_read_some(asio::buffer(buffer_.data() + end_, buffer_.size() - end_),
                                                       asio::experimental::as_tuple(asio::use_awaitable));
    end_ += n;
    if (!error && n == 0) co_return asio::error::eof;
    co_return error;
  }

  // Completes the frame at start_, in the block or, when it is larger than
  // the block, in large_.
  asio::awaitable<std::optional<FrameError>> complete(std::size_t limit) {
    for (;;) {
      if (have() >= 4) {
        const std::size_t n = length();
        if (n > limit) co_return FrameError::too_large(n);
        if (4 + n <= have()) co_return std::nullopt;
        if (4 + n > block) break;
      }
      auto error = co_await more();
      if (error) co_return FrameError::io(IoError::of(error));
    }
    const std::size_t n = length();
    large_ = posix::Mapped(n);
    if (!large_) co_return FrameError::io(IoError::of(std::make_error_code(std::errc::not_enough_memory)));
    std::size_t filled = have() - 4;
    std::memcpy(large_.data(), buffer_.data() + start_ + 4, filled);
    start_ = end_ = 0;
    // Reads of whatever the stream holds: async_read would take at most 64 KiB a time.
    while (filled < n) {
      auto [error, got] = co_await stream_.async_read_some(asio::buffer(large_.data() + filled, n - filled),
                                                           asio::experimental::as_tuple(asio::use_awaitable));
      filled += got;
      if (!error && got == 0) error = asio::error::eof;
      if (error) {
        large_.reset();
        co_return FrameError::io(IoError::of(error));
      }
    }
    co_return std::nullopt;
  }

  Stream stream_;
  std::string buffer_ = std::string(block, '\0');
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  posix::Mapped large_;
};

// Writes the length and the body. What the stream takes at once is written
// without a timer; what is left must go within `limit`. A body over `cap`
// bytes is refused as invalid input before anything is written.
template <class Stream>
asio::awaitable<WriteResult> write_frame(Stream& writer, std::string_view body, std::size_t cap = max_body,
                                         std::chrono::steady_clock::duration limit = write_limit) {
  if (body.size() > cap) co_return IoError{IoError::Kind::invalid_input, {}};
  const auto head = codec::length_prefix::encode(static_cast<std::uint32_t>(body.size()));
  auto error = co_await runtime::write_soon(
      writer, std::array<asio::const_buffer, 2>{asio::buffer(head), asio::buffer(body.data(), body.size())}, limit);
  if (error) co_return IoError::of(error);
  co_return std::nullopt;
}

}  // namespace local_channel::frame
