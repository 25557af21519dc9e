// The 4-byte little-endian length that goes before each frame body on the
// local channel, the adapter's pipes and the browser's native messaging.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace codec::length_prefix {

inline constexpr std::size_t size = 4;

inline std::array<unsigned char, size> encode(std::uint32_t n) {
  return {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n >> 16),
          static_cast<unsigned char>(n >> 24)};
}

// The length in the first four bytes at `bytes`.
inline std::uint32_t decode(const void* bytes) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// Appends the length and the body; the body must be shorter than 4 GiB.
inline void append_framed(std::string& out, std::string_view body) {
  const auto head = encode(static_cast<std::uint32_t>(body.size()));
  out.append(reinterpret_cast<const char*>(head.data()), size);
  out.append(body);
}

// The length and the body; the body must be shorter than 4 GiB.
inline std::string framed(std::string_view body) {
  std::string out;
  out.reserve(size + body.size());
  append_framed(out, body);
  return out;
}

}  // namespace codec::length_prefix
