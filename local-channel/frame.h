// Length-prefixed frames on a byte stream: a 4-byte little-endian body length,
// then the body. read_frame takes one frame off a readable stream, write_frame
// puts one on a writable stream, each under its own time limit.
//
// Both work on any Asio stream (a socket, a connection half, a descriptor).
// The stream must honour per-operation cancellation, because a time limit
// cancels the read or write it cuts short. After any failure the stream is out
// of step and not fit for further frames.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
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

#include "relay/runtime/within.h"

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

// A body of exactly the announced length, a clean end, or Io / TooLarge.
using ReadResult = std::variant<std::string, End, FrameError>;
// Nothing when the frame was written.
using WriteResult = std::optional<IoError>;

namespace detail {

inline std::uint32_t decode_length(const std::array<unsigned char, 4>& b) {
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// The body is never reserved from the announced length: it is read into
// pieces of at most 1 MiB, each made as bytes arrive, and a body of several
// pieces is joined at the end while the pieces are freed one by one, so the
// peak is about the body's size plus one piece (a doubling buffer would need
// one and a half times the body).
inline constexpr std::size_t piece_size = 1 << 20;

inline std::string join(std::vector<std::string>& pieces, std::size_t size) {
  if (pieces.size() == 1) return std::move(pieces.front());
  std::string body;
  body.reserve(size);
  for (auto& piece : pieces) {
    body.append(piece);
    std::string().swap(piece);
  }
  return body;
}

template <class Stream>
asio::awaitable<ReadResult> read_rest(Stream& reader, unsigned char first, std::size_t limit) {
  std::array<unsigned char, 4> length{first, 0, 0, 0};
  auto [error, got] = co_await asio::async_read(reader, asio::buffer(length.data() + 1, 3),
                                                asio::experimental::as_tuple(asio::use_awaitable));
  if (error) co_return FrameError::io(IoError::of(error));
  const std::uint32_t n = decode_length(length);
  if (n > limit) co_return FrameError::too_large(n);
  std::vector<std::string> pieces;
  std::size_t have = 0;
  while (have < n) {
    pieces.emplace_back(std::min<std::size_t>(n - have, piece_size), '\0');
    auto& piece = pieces.back();
    std::size_t filled = 0;
    while (filled < piece.size()) {
      auto [read_error, count] = co_await reader.async_read_some(
          asio::buffer(piece.data() + filled, piece.size() - filled), asio::experimental::as_tuple(asio::use_awaitable));
      filled += count;
      if (read_error) co_return FrameError::io(IoError::of(read_error));
    }
    have += filled;
  }
  if (pieces.empty()) co_return std::string();
  co_return join(pieces, n);
}

template <class Stream>
asio::awaitable<std::error_code> write_all(Stream& writer, std::array<unsigned char, 4> length,
                                           std::string_view body) {
  std::array<asio::const_buffer, 2> parts{asio::buffer(length), asio::buffer(body.data(), body.size())};
  auto [error, count] = co_await asio::async_write(writer, parts, asio::experimental::as_tuple(asio::use_awaitable));
  (void)count;
  co_return error;
}

}  // namespace detail

// One frame whose body is at most `limit` bytes (inclusive). The first byte is
// awaited without a time limit; the rest must come within 30 s.
template <class Stream>
asio::awaitable<ReadResult> read_frame(Stream& reader, std::size_t limit) {
  unsigned char first = 0;
  auto [error, got] = co_await reader.async_read_some(asio::buffer(&first, 1), asio::experimental::as_tuple(asio::use_awaitable));
  if (error == asio::error::eof) co_return End{};
  if (error) co_return FrameError::io(IoError::of(error));
  if (got == 0) co_return End{};
  auto rest = co_await runtime::within(rest_limit, detail::read_rest(reader, first, limit));
  if (!rest) co_return FrameError::io(IoError{IoError::Kind::timed_out, {}});
  co_return std::move(*rest);
}

// Writes the length and the body within 30 s. A body over `cap` bytes is
// refused as invalid input before anything is written.
template <class Stream>
asio::awaitable<WriteResult> write_frame(Stream& writer, std::string_view body, std::size_t cap = max_body) {
  if (body.size() > cap) co_return IoError{IoError::Kind::invalid_input, {}};
  const auto n = static_cast<std::uint32_t>(body.size());
  std::array<unsigned char, 4> length{static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                      static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  auto done = co_await runtime::within(write_limit, detail::write_all(writer, length, body));
  if (!done) co_return IoError{IoError::Kind::timed_out, {}};
  if (*done) co_return IoError::of(*done);
  co_return std::nullopt;
}

}  // namespace local_channel::frame
