#include "native/window-adapter/wire/frame_reader.h"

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
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::variant<NeedMore, std::string, FrameError> FrameReader::next() {
  std::size_t held = buffer_.size() - start_;
  if (held < 4) return NeedMore{};
  const auto* head = reinterpret_cast<const unsigned char*>(buffer_.data() + start_);
  std::uint32_t length = std::uint32_t{head[0]} | std::uint32_t{head[1]} << 8 | std::uint32_t{head[2]} << 16 |
                         std::uint32_t{head[3]} << 24;
  if (length > maxFrame) return FrameError{length};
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
  if (!fitsFrame(body.size())) return std::nullopt;
  auto n = static_cast<std::uint32_t>(body.size());
  std::string frame;
  frame.reserve(4 + body.size());
  frame += static_cast<char>(n & 0xff);
  frame += static_cast<char>((n >> 8) & 0xff);
  frame += static_cast<char>((n >> 16) & 0xff);
  frame += static_cast<char>((n >> 24) & 0xff);
  frame.append(body);
  return frame;
}

}  // namespace adapter
