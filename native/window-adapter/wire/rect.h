// The window rectangle of the wire: whole points relative to a window's
// top-left corner, y downwards.
#pragma once

#include <cstdint>
#include <optional>

#include "native/platform/value.h"

namespace adapter {

class JsonOut;

struct Rect {
  std::uint32_t height = 0;
  std::uint32_t width = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;

  bool operator==(const Rect&) const = default;

  // The screen rectangle, standardized as a whole (a negative size moves its
  // origin), relative to `origin`, each value rounded half away from zero.
  // Nothing when it is absent or not finite, when x or y reaches 1e9 in
  // magnitude or when the width or height reaches 1e9.
  static std::optional<Rect> from(const std::optional<platform::RectF>& screen, platform::Point origin);

  // The smallest whole rectangle that holds the given one, relative to
  // `origin`. Nothing also when the width or height is not above 0.
  static std::optional<Rect> enclosing(const std::optional<platform::RectF>& screen, platform::Point origin);

  // {"height":..,"width":..,"x":..,"y":..}
  void write(JsonOut& out) const;
};

}  // namespace adapter
