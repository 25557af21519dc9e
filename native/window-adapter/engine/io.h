// The adapter's input and output. The input thread reads, splits frames and hands
// every complete frame of one read to the main thread in one job, stamped with the
// uptime at which it was split off; at most sixteen frames may wait at once. On the
// main thread, messages of frames that arrived together leave in one write when the
// last of them has been handled, or earlier when the engine is about to block or
// 64 KiB are held; any other message leaves at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "native/platform/clock.h"
#include "native/platform/run_loop.h"
#include "native/window-adapter/wire/frame_reader.h"
#include "native/window-adapter/wire/message.h"

namespace adapter {

class Io {
 public:
  static constexpr int kSlots = 16;
  static constexpr std::size_t kChunk = 65536;

  // Handles one frame body on the main thread.
  using Handle = std::function<void(std::string_view body, double arrival)>;
  // Writes all of the bytes (the program's ends the process when the output breaks).
  using Write = std::function<void(std::string_view bytes)>;

  Io(platform::RunLoop& main, platform::Clock& clock, Write write);
  Io(const Io&) = delete;
  Io& operator=(const Io&) = delete;

  // --- the input thread
  // Reads `fd` until its end or a failed read (status 0), a frame longer than the
  // limit or a seventeenth waiting frame (status 1); answers the status.
  int readFrom(int fd, const Handle& handle);
  // The bytes of one read; the status to end with, when they end the input.
  std::optional<int> received(std::string_view bytes, const Handle& handle);

  // --- the main thread: the engine's sending and flushing
  // False when the message could not be encoded or framed: it is dropped.
  bool send(const Message& message);
  void flush();

 private:
  platform::RunLoop& main_;
  platform::Clock& clock_;
  Write write_;
  FrameReader reader_;          // input thread
  std::atomic<int> waiting_{0};  // frames handed to the main thread and not yet handled
  bool batching_ = false;       // main thread
  std::string held_;            // main thread
};

}  // namespace adapter
