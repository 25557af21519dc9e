// What the reading service keeps between requests: how it takes window pictures.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "native/platform/image.h"
#include "native/platform/platform.h"

namespace adapter {

struct ReadingState {
  // A window's picture: its number, its pid, its size in points and the time allowed.
  using Shoot = std::function<std::optional<platform::Image>(std::uint32_t number, pid_t pid, platform::Size size,
                                                             double within)>;

  Shoot shoot;
  std::function<bool()> imagesAvailable;

  // Pictures from the platform's capture, when it is granted and the system has it.
  static ReadingState over(platform::Platform platform);
};

}  // namespace adapter
