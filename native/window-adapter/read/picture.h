// Window pictures and region digests: one window's picture at its display's pixel
// scale, its PNG form, the mapping of window rectangles onto the picture's pixels, and
// the digest of a drawn region that the checks before an input compare.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "native/platform/capture.h"
#include "native/platform/clock.h"
#include "native/platform/image.h"
#include "native/platform/value.h"
#include "native/window-adapter/wire/rect.h"

namespace adapter {

// Only from macOS 14 on, and only with the capture grant.
bool windowImagesAvailable(platform::Capture& capture, const std::function<bool()>& granted);

// The window's picture, when the window of that number and pid still has exactly
// `size` and is captured within `within` seconds; one deadline bounds both waits.
std::optional<platform::Image> windowImage(platform::Capture& capture, platform::Clock& clock, std::uint32_t number,
                                           pid_t pid, platform::Size size, double within);

std::optional<std::string> pngData(const platform::Image& image);
std::optional<platform::Image> pngImage(std::string_view data);

// The pixels of `rect` in a picture of `width` x `height` that shows `crop`; nothing
// when the picture distorts the crop or the pixels fall outside it.
std::optional<platform::RectF> pixelRect(const Rect& rect, const Rect& crop, std::int64_t width, std::int64_t height);

// SHA-256 of the region's width and height (little-endian 32-bit) and its premultiplied
// RGBA rows from the top, with the `leaving` pixels zeroed; 32 bytes.
std::optional<std::string> regionDigest(const platform::Image& image, const platform::RectF& pixels,
                                        const std::optional<platform::RectF>& leaving);

}  // namespace adapter
