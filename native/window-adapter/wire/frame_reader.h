// Length-prefixed frames, the same both ways: a 32-bit little-endian body
// length, then the body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace adapter {

// An incoming frame announced a body longer than FrameReader::maxFrame.
struct FrameError {
  std::int64_t length = 0;
  bool operator==(const FrameError&) const = default;
};

// The frame is still arriving.
struct NeedMore {
  bool operator==(const NeedMore&) const = default;
};

class FrameReader {
 public:
  static constexpr std::uint32_t maxFrame = 67108864;  // accepted, inclusive

  void append(std::string_view bytes);

  // The next complete body, taken out of the buffer. An oversized length is
  // refused as soon as its four bytes are in, leaving the buffer unchanged.
  std::variant<NeedMore, std::string, FrameError> next();

  bool isEmpty() const { return start_ == buffer_.size(); }

 private:
  std::string buffer_;
  std::size_t start_ = 0;  // bytes before this were handed out already
};

// The frame for a body; nothing when the body is 4 GiB or more.
std::optional<std::string> framed(std::string_view body);

}  // namespace adapter
