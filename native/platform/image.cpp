#include "native/platform/image.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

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

// libpng reports errors by longjmp; nothing with a destructor may live in these frames.
bool encodeInto(const Image& image, std::string* out, std::vector<png_bytep>* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, out, appendBytes, noFlush);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Window pictures go out with readings: the fastest compression, with one cheap
  // filter, keeps encoding a full-scale window inside the read's budget.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  png_write_image(png, rows->data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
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
  // PNG holds straight alpha: undo the premultiplication.
  std::vector<std::uint8_t> straight(image.rgba);
  for (std::size_t i = 0; i < straight.size(); i += 4) {
    unsigned alpha = straight[i + 3];
    if (alpha == 0 || alpha == 255) continue;
    for (int c = 0; c < 3; ++c) straight[i + c] = static_cast<std::uint8_t>(std::min(255u, (straight[i + c] * 255u + alpha / 2) / alpha));
  }
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = straight.data() + std::size_t(y) * image.width * 4;
  std::string out;
  if (!encodeInto(image, &out, &rows)) return std::nullopt;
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
