#include "native/platform/image.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Errors unwind quietly to the setjmp of the caller; warnings are ignored.
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

struct Reader {
  std::string_view bytes;
  std::size_t offset = 0;
};

void readBytes(png_structp png, png_bytep data, png_size_t length) {
  auto reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (reader->bytes.size() - reader->offset < length) png_error(png, "short PNG");
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
}

// Undoes the premultiplication of one RGBA pixel.
void straighten(std::uint8_t* pixel) {
  const unsigned alpha = pixel[3];
  if (alpha == 0 || alpha == 255) return;
  for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>(std::min(255u, (pixel[c] * 255u + alpha / 2) / alpha));
}

// A chunk: its length, type, data and the CRC of type and data.
void appendChunk(std::string& out, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
  auto appendWord = [&out](std::uint32_t value) {
    const char bytes[4] = {char(value >> 24), char(value >> 16 & 0xFF), char(value >> 8 & 0xFF), char(value & 0xFF)};
    out.append(bytes, 4);
  };
  appendWord(static_cast<std::uint32_t>(size));
  out.append(type, 4);
  if (size) out.append(reinterpret_cast<const char*>(data), size);
  std::uint32_t crc = libdeflate_crc32(0, type, 4);
  appendWord(size ? libdeflate_crc32(crc, data, size) : crc);
}

bool decodeInto(Reader* reader, Image* image) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, reader, readBytes);
  // The header is checked against the side limit as it is read.
  png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || std::uint64_t(width) * height > kPngMaxPixels) png_error(png, "size");
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image->width = width;
  image->height = height;
  image->rgba.assign(std::size_t(width) * height * 4, 0);
  for (int pass = passes; pass > 0; --pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, image->rgba.data() + std::size_t(y) * width * 4, nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::optional<std::string> encodePng(const Image& image) {
  if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t(image.width) * image.height * 4) {
    return std::nullopt;
  }
  // The scan lines as PNG stores them: each with its filter byte (0, none) and in
  // straight alpha, the premultiplication undone. Window pictures go out with
  // readings, so they are deflated whole at the fastest level: unfiltered lines
  // of flat window areas compress about as well as filtered ones, and sooner.
  const std::size_t stride = std::size_t(image.width) * 4;
  std::vector<std::uint8_t> lines((stride + 1) * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::uint8_t* line = lines.data() + y * (stride + 1);
    line[0] = 0;
    std::uint8_t* pixel = line + 1;
    std::memcpy(pixel, image.rgba.data() + y * stride, stride);
    std::size_t i = 0;
    // Window pictures are opaque almost everywhere: four pixels are passed over at once.
    for (; i + 16 <= stride; i += 16) {
      if ((pixel[i + 3] & pixel[i + 7] & pixel[i + 11] & pixel[i + 15]) == 255) continue;
      for (std::size_t at = i; at < i + 16; at += 4) straighten(pixel + at);
    }
    for (; i < stride; i += 4) straighten(pixel + i);
  }
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(1), libdeflate_free_compressor);
  if (!compressor) return std::nullopt;
  std::vector<std::uint8_t> deflated(libdeflate_zlib_compress_bound(compressor.get(), lines.size()));
  const std::size_t size =
      libdeflate_zlib_compress(compressor.get(), lines.data(), lines.size(), deflated.data(), deflated.size());
  if (size == 0) return std::nullopt;
  lines = {};

  std::uint8_t header[13];
  const std::uint32_t sides[2] = {image.width, image.height};
  for (int side = 0; side < 2; ++side)
    for (int byte = 0; byte < 4; ++byte) header[side * 4 + byte] = std::uint8_t(sides[side] >> (24 - 8 * byte));
  header[8] = 8;   // bits per channel
  header[9] = 6;   // RGBA
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering
  header[12] = 0;  // not interlaced
  std::string out = "\x89PNG\r\n\x1a\n";
  out.reserve(size + 128);
  appendChunk(out, "IHDR", header, sizeof header);
  // A chunk holds less than 2 GiB.
  constexpr std::size_t kChunk = std::size_t(1) << 30;
  for (std::size_t at = 0; at < size; at += kChunk)
    appendChunk(out, "IDAT", deflated.data() + at, std::min(kChunk, size - at));
  appendChunk(out, "IEND", nullptr, 0);
  return out;
}

std::optional<Image> decodePng(std::string_view png) {
  if (png.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(png.data()), 0, 8) != 0) return std::nullopt;
  Reader reader{png};
  Image image;
  if (!decodeInto(&reader, &image)) return std::nullopt;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    unsigned alpha = image.rgba[i + 3];
    if (alpha == 255) continue;
    for (int c = 0; c < 3; ++c) image.rgba[i + c] = static_cast<std::uint8_t>((image.rgba[i + c] * alpha + 127) / 255);
  }
  return image;
}

}  // namespace platform
