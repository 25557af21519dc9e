/*
 * Splits a byte stream into length-prefixed bodies and builds such frames. append() adds bytes at
 * the back; next() moves start_ past each body it hands out, and should be called until it stops
 * returning strings.
 */
#include "native/window-adapter/wire/frame_reader.h"

#include "codec/length_prefix.h"
#include "native/window-adapter/wire/json_out.h"

namespace adapter {
namespace {

// Consumed bytes are dropped from the front once they outweigh what is left.
constexpr std::size_t kCompactAt = 65536;

}  // namespace

void FrameReader::append(std::string_view bytes) {
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ >= kCompactAt && start_ * 2 >= buffer_.size()) {
    // Moves at most as many bytes as it drops, so erasing stays cheap overall.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::variant<NeedMore, std::string, FrameError> FrameReader::next() {
  std::size_t held = buffer_.size() - start_;
  if (held < 4) return NeedMore{};
  const std::uint32_t length = codec::length_prefix::decode(buffer_.data() + start_);
  if (length > maxFrame) return FrameError{length};
  // Subtracting from held cannot wrap, since at least four bytes are present.
  if (held - 4 < length) return NeedMore{};
  std::string body = buffer_.substr(start_ + 4, length);
  start_ += 4 + static_cast<std::size_t>(length);
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return body;
}

std::optional<std::string> framed(std::string_view body) {
  // This limit is the prefix's range, not maxFrame.
  if (!fitsFrame(body.size())) return std::nullopt;
  return codec::length_prefix::framed(body);
}

}  // namespace adapter
