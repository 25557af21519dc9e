// A bitmap (CGImage) and its PNG form (ImageIO, here written with libdeflate and read
// with libpng).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Premultiplied RGBA, 8 bits per channel, rows from the top, no padding.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  bool operator==(const Image&) const = default;
};

// The largest picture decodePng accepts, so that a small PNG cannot claim gigabytes.
inline constexpr std::uint32_t kPngMaxSide = 16384;
inline constexpr std::uint64_t kPngMaxPixels = 67108864;

// PNG bytes of an image; nothing when it has no pixels or cannot be encoded.
std::optional<std::string> encodePng(const Image& image);
// The image in PNG bytes; nothing when they are not a PNG that can be decoded, or when
// its header claims more than kPngMaxSide pixels on a side or kPngMaxPixels in all
// (refused before any pixel is decoded).
std::optional<Image> decodePng(std::string_view png);

}  // namespace platform
