// Standard input, read so that it can be stopped at a clean point: stop()
// gives back every byte taken from the descriptor but not used, so a newer
// program can go on from exactly there. A pipe or a socket is read on the
// event loop through a duplicate, one chunk at a time as the
// consumer asks; anything else (epoll refuses regular files) by one plain
// thread ("relay-input") that reads only when the consumer made room (at most
// two 65,536-byte chunks ahead) and can be woken out of its wait. Descriptor
// 0 itself is never handed to Asio.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

namespace mcp {

inline constexpr std::size_t input_chunk = 65536;

struct InputSource {
  int fd = 0;              // the descriptor to read (duplicated first)
  bool duplicate = true;   // false: read `fd` itself in blocking mode (stop then gives nothing)
};

class Input {
 public:
  // A reader of standard input whose first bytes are `pending`; nothing when
  // the thread cannot be started.
  static std::optional<Input> stdin(asio::any_io_executor executor, std::string pending = {});
  // The same over another descriptor, by the thread (tests run it on pipes).
  static std::optional<Input> start(asio::any_io_executor executor, std::string pending, InputSource source);
  // The same on the event loop, through a duplicate of `fd`; nothing when
  // `fd` is not a pipe or a socket or cannot be duplicated. The shared
  // description keeps its file status flags (reads ask not to wait).
  static std::optional<Input> watch(asio::any_io_executor executor, std::string pending, int fd);

  Input(Input&&) noexcept;
  Input& operator=(Input&&) noexcept;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  // Asks the thread to end without waiting for it.
  ~Input();

  // The unused bytes of the current chunk, waiting for the next chunk when
  // there are none; empty at the end of input. Nothing when the waiting
  // coroutine was cancelled: then no byte was taken.
  asio::awaitable<std::optional<std::string_view>> poll_fill_buf();
  // Marks `n` bytes of the current chunk as used (never past its end).
  void consume(std::size_t n);
  // Ends the wait of poll_fill_buf (or the next one, when none is waiting)
  // as a cancellation would: no byte is taken.
  void interrupt();

  // Stops the reader for a switch: the bytes taken but not used (possibly
  // empty), or nothing when it cannot be stopped safely (it then keeps running
  // unchanged). After bytes were given, this reader is finished.
  std::optional<std::string> stop();

  // Test hooks: true once the thread has gone to wait (for room, or for input
  // in poll) `count` times in all; the chunks it may still read unasked.
  bool waited_for_test(std::uint64_t count, std::chrono::milliseconds limit);
  std::uint64_t room_for_test();

 private:
  struct Impl;
  explicit Input(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mcp
