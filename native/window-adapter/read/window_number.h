// The window-server number of a window picture: the one window of the app whose frame
// matches the accessibility frame within a point and equals it exactly.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "native/platform/value.h"

namespace adapter {

// `windowList` is the window server's raw list (an array of window dictionaries);
// entries of the wrong shape are passed over.
std::optional<std::uint32_t> imageWindowNumber(const platform::RectF& frame, pid_t pid,
                                               const std::optional<platform::Value>& windowList);

}  // namespace adapter
