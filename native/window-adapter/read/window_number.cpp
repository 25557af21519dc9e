/*
 * Narrows the list with matching and gives a number only when a single candidate is left whose
 * bounds equal the frame; the raw-list overload parses the list, then hands it to the other.
 */
#include "native/window-adapter/read/window_number.h"

#include "native/window-adapter/read/geometry.h"

namespace adapter {

std::optional<std::uint32_t> imageWindowNumber(const platform::RectF& frame, pid_t pid,
                                               const std::vector<ListedWindow>& windows) {
  auto near = matching(frame, pid, windows);
  // The count is tested first, so near[0] exists and a near window beside an exact one still
  // yields nothing.
  if (near.size() != 1 || !geometry::equal(near[0].bounds, frame)) return std::nullopt;
  return near[0].number;
}

std::optional<std::uint32_t> imageWindowNumber(const platform::RectF& frame, pid_t pid,
                                               const std::optional<platform::Value>& windowList) {
  return imageWindowNumber(frame, pid, listedWindows(windowList));
}

}  // namespace adapter
