#include "native/platform/image.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <zlib.h>

namespace platform {
namespace {

void appendChunk(std::string& png, const char* type, const std::string& data) {
  std::string body = std::string(type, 4) + data;
  auto be32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png += char(v >> shift & 0xFF);
  };
  be32(std::uint32_t(data.size()));
  png += body;
  be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A grey PNG of zero rows, deflated as it is made: a few kilobytes for tens of millions
// of pixels.
std::string greyPng(std::uint32_t width, std::uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) header += char(v >> shift & 0xFF);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, deflate, no filter, no interlace
  appendChunk(png, "IHDR", header);
  z_stream z{};
  deflateInit(&z, 9);
  std::string row(std::size_t(width) + 1, '\0'), out(1 << 16, '\0'), idat;
  for (std::uint32_t y = 0; y <= height; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = y < height ? uInt(row.size()) : 0;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = uInt(out.size());
      deflate(&z, y < height ? Z_NO_FLUSH : Z_FINISH);
      idat.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  appendChunk(png, "IDAT", idat);
  appendChunk(png, "IEND", "");
  return png;
}

TEST(Png, EncodedPicturesDecodeToTheSamePremultipliedPixels) {
  // Every premultiplied colour value under a spread of alphas, opaque and clear
  // pixels among them, over lines of different content and of a width that four
  // pixels do not divide.
  Image image;
  image.width = 257;
  for (unsigned alpha : {0u, 1u, 2u, 3u, 17u, 100u, 128u, 254u, 255u}) {
    for (unsigned c = 0; c < 257; ++c) {
      const auto value = static_cast<std::uint8_t>(std::min(c, alpha));
      image.rgba.insert(image.rgba.end(), {value, static_cast<std::uint8_t>(alpha - value), static_cast<std::uint8_t>(value / 2),
                                           static_cast<std::uint8_t>(alpha)});
    }
    ++image.height;
  }
  auto png = encodePng(image);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(decodePng(*png), image);

  EXPECT_FALSE(encodePng(Image{}));
  Image short_ = image;
  short_.rgba.pop_back();
  EXPECT_FALSE(encodePng(short_));
}

TEST(Png, PicturesBeyondTheSizeLimitsAreRefusedFromTheirHeader) {
  // At the side limit it decodes; one pixel more on either side is refused.
  auto wide = decodePng(greyPng(16384, 1));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 16384u);
  EXPECT_EQ(wide->rgba[0], 0);
  EXPECT_EQ(wide->rgba[3], 255);
  EXPECT_FALSE(decodePng(greyPng(16385, 1)));
  EXPECT_FALSE(decodePng(greyPng(1, 16385)));
  // Within both sides but above 67,108,864 pixels in all: a 66 kB file claiming 256 MiB.
  std::string claim = greyPng(8193, 8192);
  EXPECT_LT(claim.size(), 200000u);
  EXPECT_FALSE(decodePng(claim));
}

}  // namespace
}  // namespace platform
