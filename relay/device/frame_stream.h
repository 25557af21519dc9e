// Frames off the desktop app's stream, read in large blocks: a frame that
// arrived whole is handed over where it lies, with no further read and no
// time limit to arm. The rest of a frame must come within 30 s of finding it
// incomplete; a body is never reserved from its announced length.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "local-channel/client.h"

namespace device {

class FrameStream {
 public:
  explicit FrameStream(local_channel::client::ReadHalf& reader) : reader_(reader) {}

  // The next body, valid until the next call; nothing at the end of the
  // stream, on a read error, a stalled frame or one over the size limit.
  asio::awaitable<std::optional<std::string_view>> next();
  // Frees the memory of a large body once it has been used.
  void release() { std::string().swap(large_); }

 private:
  static constexpr std::size_t block = 65536;
  std::size_t have() const { return end_ - start_; }
  // Reads at least one more byte into the block; false at the end or an error.
  asio::awaitable<bool> more();
  // Completes the frame at start_ (in the block, or in large_ when it is
  // larger than the block); false when it cannot be read.
  asio::awaitable<bool> complete();

  local_channel::client::ReadHalf& reader_;
  std::string buffer_ = std::string(block, '\0');
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::string large_;
  bool in_large_ = false;
};

}  // namespace device
