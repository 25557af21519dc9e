/*
 * Takes a picture of one window through asynchronous capture calls, maps window rectangles onto
 * its pixels and hashes a region of them. The capture calls answer through completions, so each
 * result passes through a shared Box on whose semaphore the caller waits until a common deadline.
 * Mapping and hashing are plain computation on their arguments. Whatever cannot be done exactly,
 * such as a changed size, a distorted picture or a region past the edge, gives nothing instead of
 * an approximation.
 */
#include "native/window-adapter/read/picture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "native/platform/semaphore.h"
#include "native/platform/sha256.h"
#include "native/window-adapter/read/geometry.h"

namespace adapter {

using platform::Image;
using platform::RectF;

namespace {

constexpr int kFirstCapturingSystem = 14;

// Carries a completion's result to the waiting thread. A completion that fires after
// the wait gave up writes here, and nobody reads it any more.
template <class T>
struct Box {
  std::mutex mutex;
  std::optional<T> value;
  platform::Semaphore done;

  // The value is stored before the signal, so a woken waiter finds it. An empty result signals as
  // well, which ends the wait at once instead of at the deadline.
  void put(std::optional<T> result) {
    {
      std::lock_guard lock(mutex);
      value = std::move(result);
    }
    done.signal();
  }
  // Moves the value out, so it is meant to be called once, after the wait has succeeded.
  std::optional<T> take() {
    std::lock_guard lock(mutex);
    return std::move(value);
  }
};

std::uint32_t pixels(double points, double scale) { return static_cast<std::uint32_t>(std::round(points * scale)); }

// Shifting fixes the byte order whatever the machine's own is: 4 becomes the bytes 4, 0, 0, 0.
void appendLittleEndian(platform::Sha256& hash, std::uint32_t value) {
  std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  hash.update(bytes, sizeof bytes);
}

}  // namespace

bool windowImagesAvailable(platform::Capture& capture, const std::function<bool()>& granted) {
  // The grant is asked for only when the system is new enough.
  return capture.osMajorVersion() >= kFirstCapturingSystem && granted();
}

std::optional<Image> windowImage(platform::Capture& capture, platform::Clock& clock, std::uint32_t number, pid_t pid,
                                 platform::Size size, double within) {
  // Written as a negation so that a time that is not a number is refused along with zero and
  // negative ones.
  if (capture.osMajorVersion() < kFirstCapturingSystem || !(within > 0)) return std::nullopt;
  double deadline = clock.uptime() + within;

  auto found = std::make_shared<Box<platform::ShareableWindow>>();
  // The completion may run after this function has returned, so it captures copies and a shared
  // pointer, never references to locals.
  capture.shareableContent(false, false, [found, number, pid](std::optional<std::vector<platform::ShareableWindow>> list) {
    std::optional<platform::ShareableWindow> match;
    if (list) {
      for (const auto& window : *list) {
        // Both must match, so a window number that now belongs to another process is not taken for
        // the old window.
        if (window.windowID == number && window.pid == pid) {
          match = window;
          break;
        }
      }
    }
    found->put(std::move(match));
  });
  if (!found->done.waitUntil(clock, deadline)) return std::nullopt;
  auto window = found->take();
  if (!window) return std::nullopt;
  // Compared exactly, without tolerance: a window resized since the caller measured it would give
  // a picture that no longer fits the caller's coordinates.
  if (window->frame.size.width != size.width || window->frame.size.height != size.height) return std::nullopt;

  double scale = capture.pointPixelScale(*window);
  if (!(scale > 0) || size.width < 1 || size.height < 1) return std::nullopt;
  platform::CaptureConfiguration configuration;
  configuration.width = pixels(size.width, scale);
  configuration.height = pixels(size.height, scale);
  configuration.showsCursor = false;
  // Keeps the shadow out, so that the picture covers the window's frame alone.
  configuration.ignoreShadowsSingleWindow = true;

  auto captured = std::make_shared<Box<Image>>();
  capture.captureImage(*window, configuration,
                       [captured](std::optional<Image> image) { captured->put(std::move(image)); });
  // Gets only what the lookup left over: of 0.5 seconds, a lookup of 0.4 leaves 0.1 for the
  // capture.
  if (!captured->done.waitUntil(clock, deadline)) return std::nullopt;
  return captured->take();
}

std::optional<std::string> pngData(const Image& image) { return platform::encodePng(image); }

std::optional<Image> pngImage(std::string_view data) { return platform::decodePng(data); }

std::optional<RectF> pixelRect(const Rect& rect, const Rect& crop, std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0 || rect.width == 0 || rect.height == 0 || crop.width == 0 || crop.height == 0)
    return std::nullopt;
  double sx = static_cast<double>(width) / crop.width;
  double sy = static_cast<double>(height) / crop.height;
  double side = std::max(crop.width, crop.height);
  // The difference of the two scales, added up over the longer side, may not exceed one point's
  // worth of pixels. For a crop 100 wide and 50 high, a picture of 200 by 101 gives 2 and 2.02,
  // and 100 times 0.02 is 2, which passes; 200 by 102 gives 4 against 2.04 and fails.
  if (!(std::max(sx, sy) >= side * std::fabs(sx - sy))) return std::nullopt;
  RectF mapped{{(static_cast<double>(rect.x) - crop.x) * sx, (static_cast<double>(rect.y) - crop.y) * sy},
               {rect.width * sx, rect.height * sy}};
  // Grows to whole pixels first, so partly covered pixels are included and the bounds check sees
  // the final rectangle.
  mapped = geometry::integral(mapped);
  RectF picture{{0, 0}, {static_cast<double>(width), static_cast<double>(height)}};
  if (!geometry::contains(picture, mapped)) return std::nullopt;
  return mapped;
}

std::optional<std::string> regionDigest(const Image& image, const RectF& pixelsRect,
                                        const std::optional<RectF>& leaving) {
  RectF bounds{{0, 0}, {static_cast<double>(image.width), static_cast<double>(image.height)}};
  if (geometry::isNull(pixelsRect)) return std::nullopt;
  RectF given = geometry::standardized(pixelsRect);
  // Tested before rounding: a region half a pixel wide is refused although rounding would widen it
  // to a full pixel.
  if (given.size.width < 1 || given.size.height < 1 || !geometry::contains(bounds, given)) return std::nullopt;
  // Cropping takes whole pixels; inside the image they stay inside it.
  RectF region = geometry::integral(given);
  // The rows below are read through raw pointers, so the buffer must hold exactly four bytes for
  // each pixel.
  if (image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) return std::nullopt;
  auto left = static_cast<std::size_t>(region.origin.x), top = static_cast<std::size_t>(region.origin.y);
  auto w = static_cast<std::size_t>(region.size.width), h = static_cast<std::size_t>(region.size.height);

  // The left-out part, in the region's own pixels.
  std::size_t zeroLeft = 0, zeroTop = 0, zeroWidth = 0, zeroHeight = 0;
  if (leaving) {
    RectF moved = *leaving;
    moved.origin.x -= region.origin.x;
    moved.origin.y -= region.origin.y;
    // Partly covered pixels are left out whole, and the part is cut to the region. For a region at
    // 2, 1 and a part at 3, 1 of one pixel, the cut starts at column 1 of row 0.
    RectF cut = geometry::intersection(geometry::integral(moved), RectF{{0, 0}, {double(w), double(h)}});
    if (!geometry::isNull(cut) && cut.size.width >= 1 && cut.size.height >= 1) {
      zeroLeft = static_cast<std::size_t>(cut.origin.x);
      zeroTop = static_cast<std::size_t>(cut.origin.y);
      zeroWidth = static_cast<std::size_t>(cut.size.width);
      zeroHeight = static_cast<std::size_t>(cut.size.height);
    }
  }

  platform::Sha256 hash;
  // The size goes in first, so regions of different shape differ even when their bytes run the
  // same.
  appendLittleEndian(hash, static_cast<std::uint32_t>(w));
  appendLittleEndian(hash, static_cast<std::uint32_t>(h));
  std::vector<std::uint8_t> row(w * 4);
  for (std::size_t y = 0; y < h; ++y) {
    // In an image 8 wide, a region at 2, 1 starts at byte (1 * 8 + 2) * 4 = 40.
    const std::uint8_t* source = image.rgba.data() + ((top + y) * image.width + left) * 4;
    // The image is read-only, so rows crossed by the cut are zeroed in a copy; the others are
    // hashed in place.
    if (zeroHeight && y >= zeroTop && y < zeroTop + zeroHeight) {
      std::copy(source, source + w * 4, row.begin());
      std::fill(row.begin() + static_cast<std::ptrdiff_t>(zeroLeft * 4),
                row.begin() + static_cast<std::ptrdiff_t>((zeroLeft + zeroWidth) * 4), 0);
      hash.update(row.data(), row.size());
    } else {
      hash.update(source, w * 4);
    }
  }
  platform::Digest digest = hash.finish();
  // Raw bytes, not hexadecimal text; they may include zeros, hence the explicit length.
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

}  // namespace adapter
