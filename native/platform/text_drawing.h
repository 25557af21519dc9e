// Text drawn into an Image with FreeType and DejaVu Sans, in place of the platform's
// font drawing (CoreText). The same text, size, scale and place always give the same
// pixels: glyphs are hinted and placed on whole pixels.
//
// Places and sizes are in points with the origin at the image's top left; a point is
// `scale` pixels. The font is loaded once per process; every call is thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "native/platform/image.h"
#include "native/platform/value.h"

namespace platform {

// A straight (not premultiplied) colour.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  bool operator==(const Color&) const = default;
};

inline constexpr Color kBlack{0, 0, 0, 255};
inline constexpr Color kWhite{255, 255, 255, 255};

// Where DejaVu Sans is read from (fonts-dejavu-core).
inline constexpr const char* kTextFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A width × height image with every pixel `fill`.
Image filledImage(std::uint32_t width, std::uint32_t height, Color fill = kWhite);

// The extent of one line of text, in points: `width` is the pen's advance over the
// whole text; `ascent` and `descent` (both positive) are the font's, above and below
// the baseline.
struct TextMetrics {
  double width = 0;
  double ascent = 0;
  double descent = 0;
  bool operator==(const TextMetrics&) const = default;
};

// Nothing when the font cannot be loaded or `size` × `scale` is not a usable pixel size
// (at most 1,000 pixels).
std::optional<TextMetrics> measureText(std::string_view utf8, double size, double scale = 1.0);

// Draws one line of text (line breaks are drawn as missing glyphs) with its baseline
// starting at `baseline`, blended over the image; parts outside the image are cut off.
// False, with nothing drawn, when the font cannot be loaded, the size or place is not
// usable or the image's pixel buffer does not match its size. Text that is not UTF-8
// draws U+FFFD in place of each bad sequence.
bool drawText(Image& image, std::string_view utf8, Point baseline, double size, double scale = 1.0,
              Color color = kBlack);

}  // namespace platform
