// The window-server number of a window picture: the one window of the app whose frame
// matches the accessibility frame within a point and equals it exactly.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "native/platform/value.h"
#include "native/window-adapter/windows/window_list.h"

namespace adapter {

std::optional<std::uint32_t> imageWindowNumber(const platform::RectF& frame, pid_t pid,
                                               const std::vector<ListedWindow>& windows);
// Over the window server's raw list, read as the listing reads it.
std::optional<std::uint32_t> imageWindowNumber(const platform::RectF& frame, pid_t pid,
                                               const std::optional<platform::Value>& windowList);

}  // namespace adapter
