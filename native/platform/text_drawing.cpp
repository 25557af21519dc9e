#include "native/platform/text_drawing.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "native/platform/unicode.h"

namespace platform {

namespace {

constexpr double kMaxPixelSize = 1000;

// A rendered glyph as drawing needs it; a glyph's bitmap does not depend on where the
// pen stands, since the pen stays on whole pixels.
struct Glyph {
  FT_Pos advance = 0;  // 26.6
  int left = 0;
  int top = 0;
  unsigned rows = 0;
  unsigned width = 0;
  bool gray = false;
  std::vector<unsigned char> coverage;  // rows * width, no padding
};

// The process's one face. A FreeType face is not thread-safe: every use holds `mutex`.
struct Font {
  Font() {
    if (FT_Init_FreeType(&library) != 0) return;
    if (FT_New_Face(library, kTextFontPath, 0, &face) != 0) face = nullptr;
  }
  ~Font() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  std::mutex mutex;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Glyphs rendered before, by pixel size and glyph index: rendering a glyph (hinting
  // included) costs far more than drawing it.
  std::unordered_map<std::uint64_t, Glyph> glyphs;
};

constexpr std::size_t kMaxGlyphs = 8192;

// The glyph at the size the face is set to, rendered once. The caller holds the font's mutex.
const Glyph* rendered(Font& font, FT_F26Dot6 size, FT_UInt index) {
  const std::uint64_t key = std::uint64_t(size) << 32 | index;
  if (auto found = font.glyphs.find(key); found != font.glyphs.end()) return &found->second;
  if (FT_Load_Glyph(font.face, index, FT_LOAD_RENDER) != 0) return nullptr;
  const FT_GlyphSlot slot = font.face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  Glyph glyph;
  glyph.advance = slot->advance.x;
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
  if (glyph.gray) {
    glyph.rows = bitmap.rows;
    glyph.width = bitmap.width;
    glyph.coverage.resize(std::size_t(bitmap.rows) * bitmap.width);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const unsigned char* line = bitmap.buffer + long(row) * bitmap.pitch;
      std::copy(line, line + bitmap.width, glyph.coverage.begin() + std::ptrdiff_t(row) * bitmap.width);
    }
  }
  if (font.glyphs.size() >= kMaxGlyphs) font.glyphs.clear();
  return &font.glyphs.emplace(key, std::move(glyph)).first->second;
}

Font& font() {
  static Font font;
  return font;
}

// The pixel size in 26.6 fixed point, or nothing when it is not usable.
std::optional<FT_F26Dot6> pixelSize(double size, double scale) {
  double pixels = size * scale;
  if (!std::isfinite(pixels) || pixels < 1.0 / 64 || pixels > kMaxPixelSize) return std::nullopt;
  return static_cast<FT_F26Dot6>(std::lround(pixels * 64));
}

// Sets the size and walks the text's glyphs, handing each rendered glyph and its pen
// position (whole pixels from the start) to `draw`; gives the pen's advance in pixels.
// The caller holds the font's mutex.
template <typename Draw>
std::optional<long> layout(Font& font, std::string_view utf8, FT_F26Dot6 size, Draw draw) {
  FT_Face face = font.face;
  if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0) return std::nullopt;
  bool kerning = FT_HAS_KERNING(face);
  FT_UInt previous = 0;
  long pen = 0;  // 26.6, stays on whole pixels: hinted advances and fitted kerning are
  for (char32_t scalar : unicode::scalars(utf8)) {
    FT_UInt index = FT_Get_Char_Index(face, scalar);
    if (kerning && previous && index) {
      FT_Vector delta;
      if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
    }
    const Glyph* glyph = rendered(font, size, index);
    if (!glyph) return std::nullopt;
    draw(*glyph, pen >> 6);
    pen += glyph->advance;
    previous = index;
  }
  return (pen + 32) >> 6;
}

std::uint8_t blend(unsigned source, unsigned destination, unsigned coverage) {
  return static_cast<std::uint8_t>(source + (destination * (255 - coverage) + 127) / 255);
}

}  // namespace

Image filledImage(std::uint32_t width, std::uint32_t height, Color fill) {
  Image image{width, height, {}};
  image.rgba.resize(std::size_t(width) * height * 4);
  const unsigned a = fill.a;
  const std::uint8_t pixel[4] = {static_cast<std::uint8_t>((fill.r * a + 127) / 255),
                                 static_cast<std::uint8_t>((fill.g * a + 127) / 255),
                                 static_cast<std::uint8_t>((fill.b * a + 127) / 255), fill.a};
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::copy(pixel, pixel + 4, image.rgba.begin() + i);
  return image;
}

std::optional<TextMetrics> measureText(std::string_view utf8, double size, double scale) {
  auto pixels = pixelSize(size, scale);
  Font& f = font();
  if (!pixels || !f.face) return std::nullopt;
  std::lock_guard lock(f.mutex);
  auto width = layout(f, utf8, *pixels, [](const Glyph&, long) {});
  if (!width) return std::nullopt;
  const auto& metrics = f.face->size->metrics;
  return TextMetrics{*width / scale, metrics.ascender / 64.0 / scale, -metrics.descender / 64.0 / scale};
}

bool drawText(Image& image, std::string_view utf8, Point baseline, double size, double scale, Color color) {
  auto pixels = pixelSize(size, scale);
  Font& f = font();
  if (!pixels || !f.face) return false;
  if (image.rgba.size() != std::size_t(image.width) * image.height * 4) return false;
  double startX = std::round(baseline.x * scale);
  double startY = std::round(baseline.y * scale);
  if (!std::isfinite(startX) || !std::isfinite(startY) || std::fabs(startX) > 1e9 || std::fabs(startY) > 1e9) return false;
  const long x0 = static_cast<long>(startX);
  const long y0 = static_cast<long>(startY);
  const long width = image.width;
  const long height = image.height;

  std::lock_guard lock(f.mutex);
  auto drawn = layout(f, utf8, *pixels, [&](const Glyph& glyph, long pen) {
    if (!glyph.gray) return;
    long left = x0 + pen + glyph.left;
    long top = y0 - glyph.top;
    for (long row = 0; row < long(glyph.rows); ++row) {
      long y = top + row;
      if (y < 0 || y >= height) continue;
      const unsigned char* coverage = glyph.coverage.data() + row * long(glyph.width);
      for (long column = 0; column < long(glyph.width); ++column) {
        long x = left + column;
        if (x < 0 || x >= width) continue;
        unsigned c = coverage[column] * unsigned(color.a) / 255;
        if (c == 0) continue;
        std::uint8_t* pixel = image.rgba.data() + (std::size_t(y) * image.width + std::size_t(x)) * 4;
        pixel[0] = blend((color.r * c + 127) / 255, pixel[0], c);
        pixel[1] = blend((color.g * c + 127) / 255, pixel[1], c);
        pixel[2] = blend((color.b * c + 127) / 255, pixel[2], c);
        pixel[3] = blend(c, pixel[3], c);
      }
    }
  });
  return drawn.has_value();
}

}  // namespace platform
